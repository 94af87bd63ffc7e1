#!/usr/bin/env bash
# Installs, with apt-get, the packages that building and testing need and that
# this machine lacks. Safe to run again: present packages are skipped.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-utils
  # The backend for real cameras.
  libusb-1.0-0-dev
  # The X11 live window, and the virtual X server its test shows it on.
  libx11-dev xvfb
  # The peers that benchmarks compare against, so that every benchmark has its ratio.
  libyuv-dev libopencv-core-dev libopencv-imgproc-dev
  libtiff-tools python3-pil imagemagick ffmpeg
)
# Extra packages named by a caller (for example the CI's sanitizer runs).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
