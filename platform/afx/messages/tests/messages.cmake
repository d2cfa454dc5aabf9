# Tests of the framework's messages, the queue, window timers on the one clock
# and device events, on Qt's offscreen platform.
tamso_add_test(afx_messages_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/messages_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
tamso_add_test(afx_timers_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timers_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
tamso_add_test(afx_device_change_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/device_change_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
# The framework's window timers, a Win32 wait and a driver timer on one
# virtual time.
tamso_add_test(afx_one_clock_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/one_clock_test.cpp ${CMAKE_CURRENT_LIST_DIR}/driver_ticker.cpp
  LIBS tamso_gui_test_main tamsoafx tamsokernel)
