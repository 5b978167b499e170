#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the README's default build with GCC (build/, RelWithDebInfo): the player, the tools, the
#      demo, the benchmarks and the tests, warnings as errors; the tests are compiled, so that
#      GCC's warnings in them show, but not run;
#   2. the check build with clang (build-check/): everything, tests included, under
#      AddressSanitizer and UndefinedBehaviorSanitizer, and every test run in it, the CTest
#      entries side by side (the end-to-end tests in shards; every entry has its own timeout);
#   3. the fuzz targets of the check build, about 80 s in all (scripts/fuzz.sh).
# First, two quick checks of the sources: every include points down the layers
# (scripts/check-layers.py) and every file is formatted (scripts/check-format.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
python3 scripts/check-layers.py
./scripts/check-format.sh

jobs=$(nproc)
# The compiler cache serves another clone of the repository too: paths inside it are hashed
# relative to it, and the folder a file was compiled in is not hashed (the debug information of
# an object from the cache may name another clone's folder).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK_WARNINGS_AS_ERRORS=ON -DQK_BUILD_TESTS=ON \
  -DQK_BUILD_BENCHMARKS=ON -DQK_TEST_PER_CASE=OFF
cmake --build build -j "$jobs"

source scripts/check-build.sh
check_build
ctest --test-dir build-check -j "$jobs" --output-on-failure

./scripts/fuzz.sh
