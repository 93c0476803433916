#!/usr/bin/env bash
# Builds the libFuzzer targets of both size variants through CMake
# (QORV_FUZZ=ON): every fuzz/*Fuzz.cpp becomes <name>64 over the QORVLARGE
# library and <name>32 over the QORV library, all instrumented for coverage and
# built under the address and undefined behaviour sanitizers.
#
#   fuzz/build.sh [build folder]     (default: build-fuzz/ at the repository root)
#
# Needs clang++ with libFuzzer (Debian: apt-get install -y clang libclang-rt-14-dev)
# and what the programs need. CXX_FUZZ names another clang++; JOBS limits the
# parallel compilations (default 3).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build-fuzz}"
jobs="${JOBS:-3}"

# -O1 keeps the targets fast while the stack traces stay readable; a Debug
# build type keeps the assertions on.
cmake -S "$root" -B "$out" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQORV_FUZZ=ON -DQORV_TESTS=OFF -DQORV_BENCHMARKS=OFF
cmake --build "$out" --target qorvFuzzers -j"$jobs"
echo "Fuzz targets built in $out"
