#!/usr/bin/env bash
# Installs the Debian packages Zelkor needs to build, test and judge.
# Idempotent: only missing packages are installed. Uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ gcc pkg-config
  zlib1g-dev libzip-dev libpugixml-dev libxlsxwriter-dev libseccomp-dev
  qt6-base-dev libgtest-dev googletest
  fp-compiler python3 zip unzip
  fonts-dejavu-core xvfb xauth xdotool
)
# A JDK is needed for the Java rules; any installed javac will do.
command -v javac >/dev/null 2>&1 || packages+=(default-jdk-headless)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "bootstrap: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
