# Tests of the system calls: the system version, global memory blocks, and
# the thread locale, the file look-ups and the command line.
tamso_add_test(win32_system_version_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_version_test.cpp
  LIBS tamsowin32)
tamso_add_test(win32_global_memory_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/global_memory_test.cpp
  LIBS tamsowin32)
tamso_add_test(win32_locale_files_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/locale_files_test.cpp
  LIBS tamsowin32)
tamso_add_test(win32_system_time_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_time_test.cpp
  LIBS tamsowin32)
