#!/usr/bin/env bash
# Builds the libFuzzer targets of both size variants with clang, outside the
# CMake build: every source of core/, io/, align/ and app/ (but app/main.cpp)
# is compiled with coverage instrumentation and the address and undefined
# behaviour sanitizers into one archive per variant, and each target links only
# what it uses from it.
#
#   fuzz/build.sh [build folder]     (default: build-fuzz/ at the repository root)
#
# Needs clang++ with libFuzzer and FFTW 3 (pkg-config fftw3). On Debian, when
# -fsanitize=fuzzer does not link: apt-get install -y clang libclang-rt-14-dev
# JOBS limits the parallel compilations (default 3).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build-fuzz}"
jobs="${JOBS:-3}"
cxx="${CXX_FUZZ:-clang++}"

mkdir -p "$out"
out="$(cd "$out" && pwd)"

# Same rounding rules as the programs: no contraction, no fast-math.
flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer -ffp-contract=off
       -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -Wall -Wextra -Wpedantic -Wshadow -I "$root")
fftwFlags=$(pkg-config --cflags fftw3 2>/dev/null || true)
fftwLibs=$(pkg-config --libs fftw3 2>/dev/null || echo -lfftw3)

sources=()
for dir in core io align app; do
  for source in "$root/$dir"/*.cpp; do
    [ -e "$source" ] || continue
    [ "$source" = "$root/app/main.cpp" ] && continue
    sources+=("$source")
  done
done

for bits in 64 32; do
  objDir="$out/obj$bits"
  mkdir -p "$objDir"
  # Only what changed since the last build is compiled again.
  stale=()
  for source in "${sources[@]}"; do
    rel="${source#"$root"/}"
    obj="$objDir/${rel//\//_}.o"
    if [ ! -e "$obj" ] || [ "$source" -nt "$obj" ] || [ -n "$(find "$root/core" "$root/io" "$root/align" "$root/app" -name '*.h' -newer "$obj" -print -quit 2>/dev/null)" ]; then
      stale+=("$source")
    fi
  done
  if [ "${#stale[@]}" -gt 0 ]; then
    printf '%s\n' "${stale[@]}" | xargs -P "$jobs" -I{} bash -c '
      source="$1"; root="$2"; objDir="$3"; bits="$4"; shift 4
      rel="${source#"$root"/}"
      exec '"$cxx"' "$@" -DQORV_SIZE_BITS="$bits" -fsanitize=fuzzer-no-link -c "$source" -o "$objDir/${rel//\//_}.o"
    ' _ {} "$root" "$objDir" "$bits" "${flags[@]}" $fftwFlags
  fi
  rm -f "$out/libqorv$bits.a"
  # Objects of sources that no longer exist must not linger in the archive.
  objects=()
  for source in "${sources[@]}"; do
    rel="${source#"$root"/}"
    objects+=("$objDir/${rel//\//_}.o")
  done
  ar rcs "$out/libqorv$bits.a" "${objects[@]}"

  for target in "$root"/fuzz/*Fuzz.cpp; do
    name="$(basename "$target" .cpp)"
    "$cxx" "${flags[@]}" -DQORV_SIZE_BITS="$bits" -fsanitize=fuzzer "$target" \
      "$out/libqorv$bits.a" $fftwLibs -lm -o "$out/$name$bits"
  done
done
echo "Fuzz targets built in $out"
