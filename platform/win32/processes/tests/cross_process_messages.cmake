# Tests of the per-user window sockets.
tamso_add_test(win32_cross_process_messages_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cross_process_messages_test.cpp
  LIBS tamsowin32)
