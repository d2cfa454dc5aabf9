# Tests of the framework's painting by messages and the focus, on Qt's
# offscreen platform.
tamso_add_test(afx_notify_paint_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/notify_paint_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
tamso_add_test(afx_focus_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/focus_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
