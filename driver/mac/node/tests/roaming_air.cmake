# Roaming and reconnection of a card on the air with the machine's scripted
# access points (one that weakens, one that leaves, one of the same SSID),
# judged by tshark.
if(TARGET tamsomachine)
  tamso_add_test(miniport_roaming_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/roaming_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
