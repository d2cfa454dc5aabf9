# Tests of the named objects the machine's processes share.
tamso_add_test(win32_machine_objects_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine_objects_test.cpp
  LIBS tamsowin32)
