# DERIro on the machine's card, with the machine run in the test's process
# (it needs the driver module beside the test).
if(EXISTS ${CMAKE_SOURCE_DIR}/driver/miniport/CMakeLists.txt)
  tamso_add_test(supplicant_deriro_card_test LABEL supplicant
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/deriro_card_test.cpp
    LIBS tamsoguard_core deriro tamsohost_run)
  add_dependencies(supplicant_deriro_card_test ${TAMSONIC_MODULE})
endif()
