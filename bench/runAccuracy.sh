#!/usr/bin/env bash
# Accuracy of whole runs of both programs on generated stacks of known poses
# (bench/runAccuracyBench.cpp): 300 images of 64 x 64 by default, noise-free
# and at a signal-to-noise ratio of 1.
# Usage: bench/runAccuracy.sh [build folder] [count] [box] [maxShift] [seed]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
buildDir="$(cd "${1:-$root/build-release}" && pwd)"
shift || true
bench="$buildDir/runAccuracyBench"
[[ -x "$bench" ]] || { echo "Error: $bench is missing! Build first (tools/build.sh)." >&2; exit 1; }
for program in QORVLARGE QORV; do
  "$bench" "$buildDir/$program" "$@"
done
