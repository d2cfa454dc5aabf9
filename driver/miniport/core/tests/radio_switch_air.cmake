# The hardware radio switch of a connected card on the machine's air,
# judged by tshark.
if(TARGET tamsomachine)
  tamso_add_test(miniport_radio_switch_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/radio_switch_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
