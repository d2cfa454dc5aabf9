# Tests of the system calls: the system version, global memory blocks and
# device-interface notification registrations, and starting programs.
tamso_add_test(win32_system_version_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_version_test.cpp
  LIBS tamsowin32)
tamso_add_test(win32_global_memory_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/global_memory_test.cpp
  LIBS tamsowin32)
tamso_add_test(win32_device_notifications_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_notifications_test.cpp
  LIBS tamsowin32)
tamso_add_test(win32_shell_execute_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_execute_test.cpp
  LIBS tamsowin32)
