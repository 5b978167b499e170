#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the normal build (warnings are errors) and its tests;
#   2. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the fuzz targets, about a minute in all (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build() {  # build DIR CMAKE_ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQK_SANITIZE=ON -DQK_BUILD_BENCHMARKS=OFF
ctest --test-dir build-sanitize -j "$jobs" --output-on-failure --timeout 600

./scripts/fuzz.sh
