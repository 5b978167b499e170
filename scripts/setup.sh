#!/usr/bin/env bash
# Installs every Debian package the player, its tools and its tests need.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang clang-format lld python3
  libzip-dev libssl-dev zlib1g-dev libpng-dev
  libmsgpack-cxx-dev libboost-dev nlohmann-json3-dev
  libbox2d-dev libbullet-dev libmozjs-102-dev
  libsdl2-dev libsdl2-mixer-dev libglew-dev libgl-dev libegl-dev
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0 xvfb xauth xdotool libx11-dev
  libstb-dev libpugixml-dev libtinyxml2-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev valgrind
  libclang-rt-14-dev
  p7zip-full sox libsox-fmt-all espeak-ng
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
