#!/usr/bin/env bash
# Whole-run benchmark: generates a stack of COUNT images of BOX x BOX (default
# 1000 of 128 x 128) from data/sample_reference.mrc, each turned, shifted and
# given noise of standard deviation NOISE (default 1), then times one
# alignment run of each method (LM, MD, DA) with /usr/bin/time -v and prints
# images per second (wall clock and the program's own CPU time) and the peak
# resident memory. Extra program options can be given in OPTIONS.
# Usage: bench/wholeRun.sh [build folder]   (default build-release/)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
buildDir="$(cd "${1:-$root/build-release}" && pwd)"
count="${COUNT:-1000}"
box="${BOX:-128}"
noise="${NOISE:-1}"
program="$buildDir/QORVLARGE"
maker="$buildDir/makeStackBench"
for tool in "$program" "$maker" /usr/bin/time; do
  [[ -x "$tool" ]] || { echo "Error: $tool is missing! Build first (tools/build.sh)." >&2; exit 1; }
done

# A work folder without dots in its path: the output base is cut at the first dot.
work="$(mktemp -d /tmp/qorvWholeRunXXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$maker" stack.mrcs "$count" "$box" "$noise" params.txt

printf '%-6s %8s %10s %10s %10s %10s\n' method wall_s cpu_s img/s_wall img/s_cpu peak_MiB
for method in LM MD DA; do
  # shellcheck disable=SC2086
  /usr/bin/time -v -o time.txt "$program" -i stack.mrcs -o "aligned$method.mrcs" -m "$method" ${OPTIONS:-} > run.txt
  wall="$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s}' time.txt)"
  peakKb="$(awk -F': ' '/Maximum resident set size/ {print $2}' time.txt)"
  cpu="$(sed -n 's/^Align time://p' run.txt)"
  awk -v m="$method" -v w="$wall" -v c="$cpu" -v k="$peakKb" -v n="$count" \
    'BEGIN {printf "%-6s %8.2f %10.2f %10.1f %10.1f %10.1f\n", m, w, c, n / w, n / c, k / 1024}'
done
