#!/usr/bin/env bash
# Whole-run benchmark: for each box size (BOXES, default "64 128") and each
# stack length (COUNTS, default "500 5000"), generates a stack from
# data/sample_reference.mrc (every image turned, shifted and given noise of
# standard deviation NOISE, default 1), then times one alignment run of each
# method (METHODS, default "LM MD DA") with the parameter table and prints per
# run: wall and CPU seconds, images per second, milliseconds per image per
# alignment pass (a run with the table aligns every image three times: two
# refinement passes and the table), and the peak resident memory, also as a
# multiple of the stack's bytes. TABLE=False drops the table (two passes).
# Extra program options can be given in OPTIONS.
# Usage: bench/wholeRun.sh [build folder]   (default build-release/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
buildDir="$(cd "${1:-$root/build-release}" && pwd)"
boxes="${BOXES:-64 128}"
counts="${COUNTS:-500 5000}"
methods="${METHODS:-LM MD DA}"
noise="${NOISE:-1}"
table="${TABLE:-True}"
program="$buildDir/QORVLARGE"
maker="$buildDir/makeStackBench"
for tool in "$program" "$maker" /usr/bin/time; do
  [[ -x "$tool" ]] || { echo "Error: $tool is missing! Build first (tools/build.sh)." >&2; exit 1; }
done
passes=3
[[ "$table" == True ]] || passes=2

work="$(mktemp -d /tmp/qorvWholeRunXXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"

printf '%-4s %6s %-6s %8s %8s %8s %12s %9s %7s\n' box images method wall_s cpu_s img/s ms/img/pass peak_MiB x_stack
for box in $boxes; do
  for count in $counts; do
    "$maker" stack.mrcs "$count" "$box" "$noise" params.txt
    stackBytes=$((count * box * box * 4))
    for method in $methods; do
      # shellcheck disable=SC2086
      /usr/bin/time -v -o time.txt "$program" -i stack.mrcs -o "aligned$method.mrcs" -m "$method" -x "$table" \
        ${OPTIONS:-} > run.txt
      wall="$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s}' time.txt)"
      peakKb="$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)"
      cpu="$(sed -n 's/^Align time://p' run.txt)"
      awk -v b="$box" -v n="$count" -v m="$method" -v w="$wall" -v c="$cpu" -v k="$peakKb" -v p="$passes" \
        -v s="$stackBytes" 'BEGIN {printf "%-4s %6d %-6s %8.2f %8.2f %8.1f %12.2f %9.1f %7.2f\n",
          b, n, m, w, c, n / w, 1000 * c / (n * p), k / 1024, k * 1024 / s}'
      rm -f aligned*
    done
  done
done
