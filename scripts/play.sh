#!/usr/bin/env bash
# Installs what is missing, builds the player and runs it on the sample game.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQK_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)" --target qkplayer
./build/src/player/linux/qkplayer
