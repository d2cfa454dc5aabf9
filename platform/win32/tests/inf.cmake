# Tests of the INF parser, the SetupAPI INF calls, the drives and short names.
tamso_add_test(win32_inf_files_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inf_files_test.cpp
  LIBS tamsowin32)
