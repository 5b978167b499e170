# Helpers that give every target of ours the same flags.

# Warnings are errors in the project's own checks (scripts/test.sh, CI, the developer loop), not
# in a user's build: another compiler, version or packager's flags may warn where nothing is wrong.
option(QK_WARNINGS_AS_ERRORS "Make every compiler warning in our own code an error" OFF)
set(QK_WARNING_FLAGS -Wall -Wextra)
if(QK_WARNINGS_AS_ERRORS)
  list(APPEND QK_WARNING_FLAGS -Werror)
endif()
# GCC takes the source files a batch includes for headers, and then warns about every type
# of a source file's anonymous namespace that a class of that file holds.
if(QK_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QK_WARNING_FLAGS -Wno-subobject-linkage)
endif()

option(QK_PRECOMPILED_HEADERS "Precompile the heavy third-party headers (msgpack, GoogleTest)" ON)

# qk_precompile_headers(TARGET [MSGPACK] [GTEST]): most of a translation unit's compile time
# here goes to msgpack's and GoogleTest's templates, parsed again in every file.
function(qk_precompile_headers target)
  if(NOT QK_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "MSGPACK;GTEST" "" "" ${ARGN})
  set(headers <cstdint> <functional> <map> <memory> <string> <unordered_map> <vector>)
  if(ARG_MSGPACK)
    list(APPEND headers <msgpack.hpp>)
  endif()
  if(ARG_GTEST)
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# qk_library(NAME [FOLDER DIR] SOURCES... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...]) builds one layer
# as a static library. With FOLDER (a folder under src/, such as "model" or "script/host") the
# layer's headers are reachable as "DIR/Header.h" through an include root of its own, which
# the library passes on to what links it: a layer sees the headers of the layers it links and
# of no other.
function(qk_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QK_WARNING_FLAGS} ${QK_FUZZ_COVERAGE_FLAGS})
  if(ARG_FOLDER)
    qk_include_root(${name} ${ARG_FOLDER} root)
    target_include_directories(${name} PUBLIC "${root}")
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# qk_include_root(NAME FOLDER OUT): a folder of the build tree that holds only src/FOLDER, under
# its own name, for NAME's include path.
function(qk_include_root name folder out)
  set(root "${CMAKE_BINARY_DIR}/include-roots/${name}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

function(qk_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QK_WARNING_FLAGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# A test entry (a binary, a shard or a case) that runs longer than this has hung. The entries are
# kept to about three minutes on a quiet machine (tests/CMakeLists.txt shards the long binaries):
# this leaves room for a machine of two cores, or one busy with other work.
set(QK_TEST_TIMEOUT 900)

# qk_test(NAME SOURCES... DEPS ... [ENV ...] [SHARDS N] [PROCESSORS N] [MSGPACK]) builds one test
# binary per layer and registers each of its cases with CTest, or with QK_TEST_PER_CASE off the
# whole binary as one entry, or as N entries NAME.shard-1..N that each run every N-th case
# (GoogleTest's sharding: nothing lists the cases, so new ones spread by themselves). Every entry
# has a timeout of QK_TEST_TIMEOUT seconds, and counts for PROCESSORS cores (one by default) when
# CTest runs entries side by side.
function(qk_test name)
  cmake_parse_arguments(ARG "MSGPACK" "SHARDS;PROCESSORS" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Only the data tests are worth it. GCC 12 also loses the system-header status of code that
  # comes through a precompiled header, and its -Warray-bounds false positive on inlined
  # std::string copies then fails some of the small binaries.
  if(ARG_MSGPACK)
    qk_precompile_headers(${name} GTEST MSGPACK)
  endif()
  target_compile_options(${name} PRIVATE ${QK_WARNING_FLAGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  # qk_own_temp_folder: GoogleTest's temporary folder is the process's own (tests/support).
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qk_own_temp_folder GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QK_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
  if(QK_TEST_PER_CASE)
    set(props TIMEOUT ${QK_TEST_TIMEOUT})
    if(ARG_PROCESSORS)
      list(APPEND props PROCESSORS ${ARG_PROCESSORS})
    endif()
    if(ARG_ENV)
      # Escaped so that the variables stay one property value on their way to CTest.
      string(REPLACE ";" "\\;" env "${ARG_ENV}")
      list(APPEND props ENVIRONMENT "${env}")
    endif()
    gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
    return()
  endif()
  # One process for the whole binary (or shard): much quicker under the sanitizers, where
  # starting a process per case dominated the run.
  if(ARG_SHARDS)
    set(entries "")
    foreach(shard RANGE 1 ${ARG_SHARDS})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}.shard-${shard} COMMAND ${name})
      set(env GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${index} ${ARG_ENV})
      set_tests_properties(${name}.shard-${shard} PROPERTIES ENVIRONMENT "${env}")
      list(APPEND entries ${name}.shard-${shard})
    endforeach()
    # The longest entries start first, so that the short ones fill the cores around them.
    set_tests_properties(${entries} PROPERTIES COST 1000)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(entries ${name})
    if(ARG_ENV)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
    endif()
  endif()
  set_tests_properties(${entries} PROPERTIES TIMEOUT ${QK_TEST_TIMEOUT})
  if(ARG_PROCESSORS)
    set_tests_properties(${entries} PROPERTIES PROCESSORS ${ARG_PROCESSORS})
  endif()
endfunction()
