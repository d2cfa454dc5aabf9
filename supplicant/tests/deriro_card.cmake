# DERIro on the machine's card, with the machine run in the test's process
# (it needs the driver module beside the test); over the air, with hostapd
# behind the access point's TAP interface (root; skipped otherwise).
if(EXISTS ${CMAKE_SOURCE_DIR}/driver/miniport/CMakeLists.txt)
  tamso_add_test(supplicant_deriro_card_test LABEL supplicant
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/deriro_card_test.cpp
    LIBS tamsoguard_core deriro tamsohost_run)
  tamso_add_test(supplicant_eap_md5_air_test LABEL supplicant
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/eap_md5_air_test.cpp
    LIBS tamsoguard_test_peers tamsohost_run)
  # Tamsoguard itself on the card, driven by a user's clicks.
  tamso_add_test(supplicant_tamsoguard_machine_test LABEL supplicant
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tamsoguard_machine_test.cpp
    LIBS tamsoguard_test_peers tamsoguard_shell tamsohost_run tamso_gui_test_main)
  set_target_properties(supplicant_tamsoguard_machine_test PROPERTIES ENABLE_EXPORTS ON)
  foreach(test supplicant_deriro_card_test supplicant_eap_md5_air_test supplicant_tamsoguard_machine_test)
    add_dependencies(${test} ${TAMSONIC_MODULE})
  endforeach()
endif()
