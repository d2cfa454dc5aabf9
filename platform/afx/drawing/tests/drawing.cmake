# Tests of the framework's drawing layer and fonts, on Qt's offscreen platform.
tamso_add_test(afx_fonts_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fonts_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
tamso_add_test(afx_drawing_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/drawing_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
target_compile_definitions(afx_drawing_test PRIVATE TAMSO_RENDER_DIR="${CMAKE_BINARY_DIR}/renders")
