# Tests of the per-user runtime folder.
tamso_add_test(win32_user_runtime_folder_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_runtime_folder_test.cpp
  LIBS tamsowin32)
