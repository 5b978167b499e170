#!/usr/bin/env bash
# Configures and builds the check build in build-check/: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer everywhere, every test and the libFuzzer targets. Without
# optimisation (with line tables for the reports): the tests run quickly either way, and
# the build is what takes the time. The three layers a load runs through (model, package,
# model classes) and the engine, whose readers of media and save data are fuzzed, get -O1 from
# src/CMakeLists.txt: the fuzz targets run them for every input.
# Sourced by test.sh and fuzz.sh.
check_build() {
  CC=clang CXX=clang++ cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O0 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" \
    -DQK_SANITIZE=ON -DQK_WARNINGS_AS_ERRORS=ON -DQK_BUILD_FUZZERS=ON -DQK_BUILD_BENCHMARKS=OFF -DQK_TEST_PER_CASE=OFF > /dev/null
  cmake --build build-check -j "$(nproc)" "$@"
}
