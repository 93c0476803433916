#!/usr/bin/env bash
# Runs two builds on the same inputs and compares every file they write, byte
# for byte: the shipped sample and two generated stacks (64 x 64 and 128 x 128,
# made by the first build's makeStackBench), each aligned by LM, MD and DA with
# the parameter table, DA also with the RFAA reference, by both programs.
# Prints one line per run and fails when any output differs.
# Usage: bench/compareBuilds.sh buildA buildB   (COUNT images per generated stack, default 60)
set -euo pipefail

[[ $# -eq 2 ]] || { echo "Usage: bench/compareBuilds.sh buildA buildB" >&2; exit 2; }
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
buildA="$(cd "$1" && pwd)"
buildB="$(cd "$2" && pwd)"
count="${COUNT:-60}"
for tool in "$buildA/QORVLARGE" "$buildA/QORV" "$buildB/QORVLARGE" "$buildB/QORV" "$buildA/makeStackBench"; do
  [[ -x "$tool" ]] || { echo "Error: $tool is missing! Build first (tools/build.sh)." >&2; exit 1; }
done

work="$(mktemp -d /tmp/qorvCompareXXXXXX)"
trap 'rm -rf "$work"' EXIT
cp "$root/data/sample.mrcs" "$work/sample.mrcs"
"$buildA/makeStackBench" "$work/gen64.mrcs" "$count" 64 1 "$work/gen64.txt" 11
"$buildA/makeStackBench" "$work/gen128.mrcs" "$count" 128 1 "$work/gen128.txt" 12

differences=0
run() {
  local program="$1" input="$2" name="$3"
  shift 3
  for side in A B; do
    local build="$buildA"
    [[ "$side" == B ]] && build="$buildB"
    mkdir -p "$work/$side"
    (cd "$work/$side" && "$build/$program" -i "../$input" -o "$name.mrcs" "$@" | grep -v '^Align time:' > "$name.out")
  done
  local verdict=same
  for file in "$name.mrcs" "${name}_ref.mrcs" "${name}_alignment.xmd" "$name.out"; do
    cmp -s "$work/A/$file" "$work/B/$file" || verdict=DIFFERENT
  done
  [[ "$verdict" == same ]] || differences=$((differences + 1))
  printf '%-10s %-12s %-28s %s\n' "$program" "$input" "$*" "$verdict"
}

for program in QORVLARGE QORV; do
  for input in sample.mrcs gen64.mrcs gen128.mrcs; do
    base="${program}_${input%%.*}"
    run "$program" "$input" "${base}_LM" -m LM -x True
    run "$program" "$input" "${base}_MD" -m MD -x True
    run "$program" "$input" "${base}_DA" -m DA -x True
    run "$program" "$input" "${base}_DArfaa" -m DA -r RFAA -x True
  done
done

if [[ "$differences" -ne 0 ]]; then
  echo "Error: $differences runs wrote different files!" >&2
  exit 1
fi
echo "All outputs are byte-identical."
