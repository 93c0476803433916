#!/usr/bin/env bash
# Configures and builds both programs (QORVLARGE and QORV) with their tests.
# Usage: tools/build.sh [build folder] [extra CMake arguments...]
# The folder defaults to build-release/ in the repository, built as Release.
# JOBS sets the number of parallel compile jobs (default: all processors).
# TARGETS, when set, builds only the named targets (for example
# TARGETS="QORVLARGE QORV" for the two programs alone).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
buildDir="${1:-$root/build-release}"
shift || true
jobs="${JOBS:-$(nproc)}"

targets=()
if [[ -n "${TARGETS:-}" ]]; then
  read -r -a names <<<"$TARGETS"
  targets=(--target "${names[@]}")
fi

cmake -S "$root" -B "$buildDir" -DCMAKE_BUILD_TYPE=Release -DQORV_WERROR=ON "$@"
cmake --build "$buildDir" -j"$jobs" "${targets[@]}"
