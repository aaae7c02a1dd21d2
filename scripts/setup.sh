#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need, only those that are missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev desktop-file-utils poppler-utils
          libjpeg62-turbo-dev fonts-wqy-microhei fonts-dejavu-core xvfb xauth imagemagick xdotool
          srecord sigrok-cli gtkwave verilator iverilog libsigrokdecode-dev libzip-dev qt6-translations-l10n
          libudev-dev umockdev libumockdev-dev gir1.2-umockdev-1.0)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
