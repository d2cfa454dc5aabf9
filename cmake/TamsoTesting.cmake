# tamso_add_test(NAME LABEL <area> SOURCES ... [LIBS ...])
#
# One GoogleTest executable per call, registered with CTest under the area's
# label so that `ctest -L <area>` runs one area. Areas: platform, machine,
# driver, adapterlib, utility, supplicant, tools.
#
# tamso_add_test_objects(NAME SOURCES ... [LIBS ...])
#
# Test code that several test programs share (fixtures, test doubles),
# compiled once; a test takes it in with LIBS NAME.

enable_testing()
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(GoogleTest)

set(TAMSO_TEST_AREAS platform machine driver adapterlib presence utility supplicant tools)

# In clang builds (the sanitizer and 32-bit stages of scripts/test.sh) every
# test program takes GoogleTest's header from one precompiled copy instead of
# parsing it again, which was a third of a test file's compile time. The copy
# is made by a program of its own with the test programs' flags; clang checks
# at each use that the flags that shape a header agree. Every test program
# is compiled as position-independent code rather than as a position-
# independent executable (-fPIC after -fPIE), because those that use Qt take
# -fPIC from it and one precompiled copy must serve them all.
if(TAMSO_TESTS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(tamso_test_pch ${CMAKE_SOURCE_DIR}/cmake/test_pch.cpp)
  target_link_libraries(tamso_test_pch PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_options(tamso_test_pch PRIVATE -fPIC)
  target_precompile_headers(tamso_test_pch PRIVATE <gtest/gtest.h>)
  if(NOT TAMSO_TESTS_OPTIMIZED)
    target_compile_options(tamso_test_pch PRIVATE -O0)
  endif()
endif()

function(tamso_add_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL IN_LIST TAMSO_TEST_AREAS)
    message(FATAL_ERROR "test ${name}: LABEL must be one of ${TAMSO_TEST_AREAS}")
  endif()
  # Without TAMSO_TESTS the program is still defined (the folders' build
  # lists refer to it) but neither built by default nor registered.
  if(TAMSO_TESTS)
    add_executable(${name} ${T_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  # A test that leaves a violation of the kernel's checking mode fails.
  target_link_libraries(${name} PRIVATE $<TARGET_NAME_IF_EXISTS:tamso_violation_check>)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT TAMSO_TESTS_OPTIMIZED)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(TARGET tamso_test_pch)
    target_compile_options(${name} PRIVATE -fPIC)
    target_precompile_headers(${name} REUSE_FROM tamso_test_pch)
  endif()
  if(TAMSO_TESTS)
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${T_LABEL}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

function(tamso_add_test_objects name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(TAMSO_TESTS)
    add_library(${name} OBJECT ${T_SOURCES})
  else()
    add_library(${name} OBJECT EXCLUDE_FROM_ALL ${T_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(NOT TAMSO_TESTS_OPTIMIZED)
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()
