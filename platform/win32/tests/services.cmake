# Tests of the objects the machine's processes share: named semaphores and
# the service control manager.
tamso_add_test(win32_machine_objects_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/machine_objects_test.cpp
  LIBS tamsowin32)
tamso_add_test(win32_service_manager_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_manager_test.cpp
  LIBS tamsowin32)
