# Tests of the framework's dialogs from templates and property sheets, on Qt's
# offscreen platform.
tamso_add_test(afx_dialogs_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
tamso_add_test(afx_property_sheet_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/property_sheet_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
