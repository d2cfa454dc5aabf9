# The tray program's shell over the window framework; the second-start case
# runs the program itself.
tamso_add_test(supplicant_tamsoguard_shell_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tamsoguard_shell_test.cpp
  LIBS tamsoguard_shell tamso_gui_test_main)
set_target_properties(supplicant_tamsoguard_shell_test PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(supplicant_tamsoguard_shell_test Tamsoguard)

# The EAP-MD5 credentials dialog, driven offscreen.
tamso_add_test(supplicant_eap_md5_dialog_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/eap_md5_dialog_test.cpp
  LIBS tamsoguard_shell tamso_gui_test_main)
target_compile_definitions(supplicant_eap_md5_dialog_test PRIVATE TAMSO_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")

# Tamsoguard's frame and dialogs: no text cut, no control over another.
tamso_add_test(supplicant_tamsoguard_layout_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tamsoguard_layout_test.cpp
  LIBS tamsoguard_shell tamso_gui_test_main tamso_layout_check)
# The frame's texts are the program's own string table, found in the test.
set_target_properties(supplicant_tamsoguard_layout_test PROPERTIES ENABLE_EXPORTS ON)
