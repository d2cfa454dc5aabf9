# Tests of the framework's checked formats, on Qt's offscreen platform.
tamso_add_test(afx_checked_format_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/checked_format_test.cpp
  LIBS tamsoafx)
