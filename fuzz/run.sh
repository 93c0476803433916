#!/usr/bin/env bash
# Builds the fuzz targets through CMake (fuzz/build.sh), replays the kept
# inputs of fuzz/regressions/<mrc|xmd|options>/, then fuzzes every target in
# both size variants for a bounded time each. Fails when any input crashes,
# leaks, trips a sanitizer or a check, runs out of memory or times out; the
# input is then in <build folder>/findings/ (keep it under
# fuzz/regressions/<mrc|xmd|options>/ once fixed).
#
#   FUZZ_SECONDS  seconds per target and variant (default 60)
#   FUZZ_JOBS     targets fuzzed at once, one core each (default 3)
#   FUZZ_BUILD    build folder (default build-fuzz/ at the repository root)
#
# The corpus grown by a run stays in <build folder>/corpus/ for the next one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
parallel="${FUZZ_JOBS:-3}"
out="${FUZZ_BUILD:-$root/build-fuzz}"

bash "$root/fuzz/build.sh" "$out"
out="$(cd "$out" && pwd)"
rm -rf "$out/seeds" "$out/logs"
python3 "$root/fuzz/makeSeeds.py" "$out/seeds"
mkdir -p "$out/logs" "$out/findings"

# target name, seed folder name
targets=("mrcReadFuzz mrc" "xmdReadFuzz xmd" "optionsFuzz options")
# Memory: a corrupt header must never make a reader allocate for its claim.
fuzzFlags=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -print_final_stats=1)

failed=0
for entry in "${targets[@]}"; do
  read -r name seeds <<<"$entry"
  kept=("$root/fuzz/regressions/$seeds"/*)
  [ -e "${kept[0]}" ] || continue
  for bits in 64 32; do
    if ! "$out/$name$bits" "${fuzzFlags[@]}" "${kept[@]}" </dev/null >"$out/logs/$name$bits.replay" 2>&1; then
      echo "Error: A kept input of $name ($bits-bit sizes) fails again! See $out/logs/$name$bits.replay" >&2
      failed=1
    fi
  done
done

fuzzOne() {
  local name="$1" seeds="$2" bits="$3"
  local corpus="$out/corpus/$name$bits"
  mkdir -p "$corpus"
  "$out/$name$bits" "${fuzzFlags[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$out/findings/$name$bits-" "$corpus" "$out/seeds/$seeds" \
    </dev/null >"$out/logs/$name$bits.log" 2>&1
}

pids=()
labels=()
for entry in "${targets[@]}"; do
  read -r name seeds <<<"$entry"
  for bits in 64 32; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
    fuzzOne "$name" "$seeds" "$bits" &
    pids+=("$!")
    labels+=("$name$bits")
  done
done
for k in "${!pids[@]}"; do
  if wait "${pids[$k]}"; then
    echo "${labels[$k]}: $(grep -m1 -E '^Done [0-9]+ runs' "$out/logs/${labels[$k]}.log" || echo done)"
  else
    echo "Error: Fuzzing ${labels[$k]} found a failing input! See $out/logs/${labels[$k]}.log" >&2
    grep -E 'ERROR|SUMMARY|fuzz check failed|Test unit written' "$out/logs/${labels[$k]}.log" | head -5 >&2 || true
    failed=1
  fi
done
exit "$failed"
