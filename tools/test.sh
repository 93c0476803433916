#!/usr/bin/env bash
# Installs the dependencies, checks the formatting (tools/checkFormat.sh), then
# builds and tests both programs twice: in Release (build-test/release/) and
# in Debug under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-test/asan/). Fails on a formatting diff, on any compiler or linker
# warning and on any failed test. JOBS limits the parallel jobs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
export JOBS="$jobs"

bash "$root/tools/install-deps.sh"
# First, since it takes a second and tells at once what to run.
bash "$root/tools/checkFormat.sh"

buildAndTest() {
  local buildDir="$1"
  shift
  local log="$buildDir/build.log"
  # A fresh configure each time, so no option of an earlier run lingers.
  rm -rf "$buildDir"
  mkdir -p "$buildDir"
  bash "$root/tools/build.sh" "$buildDir" "$@" 2>&1 | tee "$log"
  # -Werror stops on compiler warnings; this also catches linker and CMake ones.
  if grep -qE 'warning:|CMake Warning' "$log"; then
    echo "Error: The build in $buildDir produced warnings!" >&2
    grep -E 'warning:|CMake Warning' "$log" >&2
    exit 1
  fi
  (cd "$buildDir" && ctest --output-on-failure --no-tests=error -j"$jobs")
}

# Folders of its own, made afresh: the programs that tools/demo.sh and
# tools/build.sh leave in build-release/ stay usable while the tests run.
buildAndTest "$root/build-test/release" -DCMAKE_BUILD_TYPE=Release
buildAndTest "$root/build-test/asan" -DCMAKE_BUILD_TYPE=Debug -DQORV_SANITIZE=ON

echo "All tests passed in both builds."
