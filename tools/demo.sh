#!/usr/bin/env bash
# From a fresh checkout: installs the build dependencies, builds both programs
# and shows how to run them on the sample stack in data/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" "$root/build-release"

"$root/build-release/QORVLARGE" -h
echo
echo "Sample stack: $root/data/sample.mrcs (100 images of 64x64)."
echo "Programs: $root/build-release/QORVLARGE and $root/build-release/QORV"
