# Tests of the service control manager.
tamso_add_test(win32_service_manager_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_manager_test.cpp
  LIBS tamsowin32)
