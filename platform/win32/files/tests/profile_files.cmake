# Tests of the profile (INI) file reading.
tamso_add_test(win32_profile_files_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_files_test.cpp
  LIBS tamsowin32)
