# Tests of the device-interface notification registrations.
tamso_add_test(win32_device_notifications_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_notifications_test.cpp
  LIBS tamsowin32)
