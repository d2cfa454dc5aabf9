# Tests of starting programs of the program folder with ShellExecuteA.
tamso_add_test(win32_shell_execute_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_execute_test.cpp
  LIBS tamsowin32)
