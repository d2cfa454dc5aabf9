# Tests of the registry calls and of the database the processes share.
tamso_add_test(registry_calls_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_calls_test.cpp
  LIBS tamsowin32)
tamso_add_test(registry_processes_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_processes_test.cpp
  LIBS tamsowin32 SQLite::SQLite3)
