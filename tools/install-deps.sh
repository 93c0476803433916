#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (or a close relative).
# Does nothing when every package is already installed, so it also works for a
# user without administrator rights on a prepared machine.
set -euo pipefail

# clang-format-14 is the pinned formatter of tools/checkFormat.sh.
packages=(cmake g++ make pkg-config libfftw3-dev libgoogle-perftools-dev libgtest-dev libbenchmark-dev clang-format-14)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "Build dependencies are installed."
  exit 0
fi

asRoot=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Error: Missing packages (${missing[*]}) and no sudo to install them! Run this script as root." >&2
    exit 1
  fi
  asRoot=(sudo)
fi

"${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
