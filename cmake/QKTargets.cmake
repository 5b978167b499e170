# Helpers that give every target of ours the same flags.

set(QK_WARNING_FLAGS -Wall -Wextra -Werror)

# qk_library(NAME SOURCES... [DEPS ...]) builds one layer as a static library.
function(qk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QK_WARNING_FLAGS})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${QK_GENERATED_INCLUDE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

function(qk_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QK_WARNING_FLAGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${QK_GENERATED_INCLUDE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# qk_test(NAME SOURCES... DEPS ... [ENV ...] [SERIAL]) builds one test binary per layer and
# registers each of its cases with CTest. SERIAL cases run alone (tests that use the GL
# driver, which takes every core).
function(qk_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QK_WARNING_FLAGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests"
                                             "${QK_GENERATED_INCLUDE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QK_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}/tests")
  set(props "")
  if(ARG_ENV)
    # Escaped so that the variables stay one property value on their way to CTest.
    string(REPLACE ";" "\\;" env "${ARG_ENV}")
    list(APPEND props ENVIRONMENT "${env}")
  endif()
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(props)
    set(props PROPERTIES ${props})
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 ${props})
endfunction()
