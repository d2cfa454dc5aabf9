# tamso_add_fuzz_target(<name> LABEL <area> SOURCES ... [LIBS ...]
#                       [CORPUS <file-or-dir> ...] [RUNS <n>])
#
# One fuzz target: SOURCES define the entry point
#   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
# (and, optionally, LLVMFuzzerInitialize).
#
# In every ordinary build (normal, sanitizers) the target is linked with the
# project's own replay driver as <name>_replay, and CTest runs a short pass
# under the area's label and `fuzz`: the files of CORPUS, then RUNS inputs
# (default 3000) from a fixed seed — random bytes and mutations of the
# corpus (files named, and the files directly in folders named). A crash or a sanitizer report fails the test.
#
# In the fuzzing build (TAMSO_FUZZ=ON, clang: every object is compiled with
# coverage instrumentation and the sanitizers) the target is linked with
# libFuzzer as <name>; CTest runs it for a few seconds under the label
# `fuzzer` and the area's, starting from the CORPUS and keeping what it finds in a working
# corpus folder of the build (build/fuzz/.../<name>_corpus); the same binary
# serves long runs:
#   build/fuzz/bin/<name> -max_total_time=3600 <that folder>
# The target `tamso_fuzzers` builds every fuzz target of that build.

set(TAMSO_FUZZ_SECONDS 10 CACHE STRING "Seconds each libFuzzer target runs under CTest")
if(NOT TARGET tamso_fuzzers)
  add_custom_target(tamso_fuzzers)
endif()

function(tamso_add_fuzz_target name)
  cmake_parse_arguments(F "" "LABEL;RUNS" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT F_LABEL IN_LIST TAMSO_TEST_AREAS)
    message(FATAL_ERROR "fuzz target ${name}: LABEL must be one of ${TAMSO_TEST_AREAS}")
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 3000)
  endif()
  if(TAMSO_FUZZ)
    # libFuzzer writes what it finds into its first corpus folder: a folder
    # of the build, seeded with the files named; folders named are read too.
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${work})
    set(seed_dirs "")
    foreach(entry ${F_CORPUS})
      if(IS_DIRECTORY ${entry})
        list(APPEND seed_dirs ${entry})
      else()
        file(COPY ${entry} DESTINATION ${work})
      endif()
    endforeach()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(tamso_fuzzers ${name})
    add_test(NAME ${name}.libfuzzer
             COMMAND ${name} -max_total_time=${TAMSO_FUZZ_SECONDS} -seed=1
                     -rss_limit_mb=4096 ${work} ${seed_dirs})
    set_tests_properties(${name}.libfuzzer PROPERTIES LABELS "fuzzer;${F_LABEL}")
  else()
    if(TAMSO_TESTS)
      add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    else()
      add_executable(${name}_replay EXCLUDE_FROM_ALL ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    endif()
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    target_include_directories(${name}_replay PRIVATE ${CMAKE_SOURCE_DIR})
    if(TAMSO_TESTS)
      add_test(NAME ${name}.replay
               COMMAND ${name}_replay --runs ${F_RUNS} --seed 1 ${F_CORPUS})
      set_tests_properties(${name}.replay PROPERTIES LABELS "${F_LABEL};fuzz")
    endif()
  endif()
endfunction()
