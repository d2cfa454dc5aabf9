# Tests of the INF parser, the SetupAPI INF calls, the drives and short names.
tamso_add_test(win32_inf_files_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inf_files_test.cpp
  LIBS tamsowin32)
# The parser of INF files is fuzzed from the clean-up tools' INF files.
tamso_add_fuzz_target(inf_file_fuzz LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inf_file_fuzz.cpp
  LIBS tamsowin32
  CORPUS ${CMAKE_SOURCE_DIR}/tools/tests/data)
