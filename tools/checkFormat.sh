#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format asks:
# all *.h and *.cpp under core/ io/ align/ app/ evaluation/ tests/ bench/ fuzz/.
# Fails on the first diff with the command that fixes it; with --fix it
# formats those files in place instead.
#
# The formatter is pinned to clang-format 14 (Debian 12's, installed by
# tools/install-deps.sh), since other versions format some constructs
# differently and machines must agree. CLANG_FORMAT names another binary of
# version 14.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
formatter="${CLANG_FORMAT:-clang-format-14}"

if ! command -v "$formatter" >/dev/null 2>&1; then
  echo "Error: $formatter is missing! Install it with: bash tools/install-deps.sh" >&2
  exit 1
fi
if ! "$formatter" --version | grep -qE 'version 14\.'; then
  echo "Error: $formatter is not clang-format 14 ($("$formatter" --version))!" >&2
  exit 1
fi

folders=()
for folder in core io align app evaluation tests bench fuzz; do
  [ -d "$folder" ] && folders+=("$folder")
done
mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort)

if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${files[@]}"
  echo "Formatted ${#files[@]} files."
  exit 0
fi

# One formatter run over all files; its diagnostics name the files that differ.
report="$("$formatter" --dry-run --Werror --ferror-limit=1 "${files[@]}" 2>&1)" && status=0 || status=$?
mapfile -t unformatted < <(printf '%s\n' "$report" | sed -nE 's/^([^:]+):[0-9]+:[0-9]+: (error|warning): .*/\1/p' | LC_ALL=C sort -u)
if [ "$status" -ne 0 ] && [ "${#unformatted[@]}" -eq 0 ]; then
  echo "Error: $formatter failed!" >&2
  printf '%s\n' "$report" >&2
  exit 1
fi
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "Error: ${#unformatted[@]} file(s) not formatted as .clang-format asks!" >&2
  for file in "${unformatted[@]}"; do
    echo "--- $file" >&2
    "$formatter" "$file" | diff -u "$file" - | sed -n '3,40p' >&2 || true
  done
  echo "Fix them from the repository root with:" >&2
  echo "  $formatter -i ${unformatted[*]}" >&2
  exit 1
fi
echo "Formatting: ${#files[@]} files match .clang-format."
