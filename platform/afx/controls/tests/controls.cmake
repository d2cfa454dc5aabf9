# Tests of the framework's controls, on Qt's offscreen platform.
tamso_add_test(afx_tab_control_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tab_control_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
tamso_add_test(afx_control_texts_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/control_texts_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
tamso_add_test(afx_list_controls_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_controls_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
target_compile_definitions(afx_list_controls_test PRIVATE TAMSO_RENDER_DIR="${CMAKE_BINARY_DIR}/renders")
tamso_add_test(afx_tooltip_control_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tooltip_control_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
target_compile_definitions(afx_tooltip_control_test PRIVATE TAMSO_RENDER_DIR="${CMAKE_BINARY_DIR}/renders")
# The rich edit and its reader of the Rich Text Format; unrtf judges the text.
tamso_add_test(afx_rich_edit_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rich_edit_test.cpp
  LIBS tamso_gui_test_main tamsoafx)
target_compile_definitions(afx_rich_edit_test PRIVATE TAMSO_RENDER_DIR="${CMAKE_BINARY_DIR}/renders")
tamso_add_fuzz_target(rich_text_fuzz LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/rich_text_fuzz.cpp
  LIBS tamsoafx
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/tip.rtf)
