#!/usr/bin/env bash
# Installs what is missing for playing (not what only the tests need), builds the player and the
# package tool, makes the sample game beside the player (the player looks for "data/data.pkg" in
# its own folder, and for the game's media in "data/") and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh play
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_BUILD_TESTS=OFF -DQK_BUILD_BENCHMARKS=OFF
cmake --build build -j "$(nproc)" --target qkplayer qkpack
./build/tools/qkpack/qkpack build samples/sample-game/game.json build/src/player/linux
# The media (made by samples/sample-game/make_media.py): the atlas and the font in data/, the
# loading picture Default.png beside the player.
cp -r samples/sample-game/media/. build/src/player/linux/
./build/src/player/linux/qkplayer
