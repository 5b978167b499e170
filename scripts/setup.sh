#!/usr/bin/env bash
# Installs the Debian packages the player needs: with "play", those that building and playing
# it take (scripts/play.sh); without, those and what the tests, the check build, the fuzz
# targets and the benchmarks take too (scripts/test.sh).
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

# Building the player, its package tool and the engine's demo (GCC), and drawing with Mesa on
# a machine without a vendor's GL driver.
PLAY_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libzip-dev libssl-dev zlib1g-dev
  libmsgpack-cxx-dev libboost-dev nlohmann-json3-dev
  libbox2d-dev libbullet-dev libmozjs-102-dev
  libsdl2-dev libsdl2-mixer-dev libglew-dev libgl-dev libegl-dev
  libvorbis-dev libflac-dev libmpg123-dev libmodplug-dev
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libstb-dev libpugixml-dev
)
# The checks of the sources, the check build (clang, the sanitizers, libFuzzer; ccache and lld
# make it quicker), the tests (GoogleTest; the end-to-end ones drive the player in Xvfb with
# xdotool, and xprop of x11-utils sets a window's state as a window manager would; one packs a
# game with 7z), the benchmarks (Google Benchmark), the tools
# the fixtures were made with, and git (scripts/check-format.sh lists the sources with it).
TEST_PACKAGES=(
  ccache clang clang-format lld python3 libclang-rt-14-dev git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils libx11-dev
  p7zip-full sox libsox-fmt-all espeak-ng
)

case "${1:-test}" in
  play) PACKAGES=("${PLAY_PACKAGES[@]}") ;;
  test) PACKAGES=("${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 [play|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "setup.sh: these Debian packages are missing and sudo is not installed to install them: run it as root (su -c '$0 ${1:-test}'), or install them as root: ${missing[*]}" >&2
    exit 1
  fi
  SUDO="sudo"
fi
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
