#!/usr/bin/env bash
# From a fresh checkout: installs the build dependencies, builds both programs
# and aligns the sample stack in data/ with QORV's Direct Alignment, writing
# the results to out/. Only the two programs are built; tools/test.sh builds the
# tests and benchmarks.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/install-deps.sh"
TARGETS="QORVLARGE QORV" bash "$root/tools/build.sh" "$root/build-release"

# Relative paths from the repository, as the README shows the command.
cd "$root"
mkdir -p out
build-release/QORV -i data/sample.mrcs -o out/sample_aligned.mrcs -m DA -x True

echo
echo "Results in $root/out/:"
echo "  sample_aligned.mrcs        the 100 aligned images (MRC, 64x64, mode 2)"
echo "  sample_aligned_ref.mrcs    the final reference, the mean of the aligned images"
echo "  sample_aligned_alignment.xmd  angle, shifts and score of every image (XMIPP table)"
echo "Programs: $root/build-release/QORVLARGE and $root/build-release/QORV (-h for the options)"
