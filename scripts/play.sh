#!/usr/bin/env bash
# Installs what is missing, builds the player and the package tool, makes the sample game
# beside the player (the player looks for "data/data.pkg" in its own folder) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQK_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)" --target qkplayer qkpack
./build/tools/qkpack/qkpack build samples/sample-game/game.json build/src/player/linux
./build/src/player/linux/qkplayer
