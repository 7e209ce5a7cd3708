#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its tools need.
# Idempotent, and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libcairo2-dev libpango1.0-dev libfontconfig-dev
  fonts-klee fonts-noto-cjk fonts-dejavu-core
  libgtest-dev libbenchmark-dev
  # The save tests set and read ACLs.
  libacl1-dev
  xvfb xdotool xautomation imagemagick x11-utils python3
  # Software OpenGL: on a 30-bit Xvfb the window draws through SDL's renderer.
  libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
