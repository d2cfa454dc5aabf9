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
  foreach(test supplicant_deriro_card_test supplicant_eap_md5_air_test)
    add_dependencies(${test} ${TAMSONIC_MODULE})
  endforeach()
endif()
