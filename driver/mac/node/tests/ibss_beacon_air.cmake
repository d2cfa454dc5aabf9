# The card's own IBSS and its beacons on the machine's air with a scripted
# IBSS station, the merges between their IBSSs, judged by tshark.
if(TARGET tamsomachine)
  tamso_add_test(miniport_ibss_beacon_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ibss_beacon_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
