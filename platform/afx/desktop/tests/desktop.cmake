# Tests of the framework's notification-area icon, on Qt's offscreen platform.
tamso_add_test(afx_tray_icon_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_icon_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
