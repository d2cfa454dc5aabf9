# Tests of the radar detector and the blocked-channel list on a simulated
# card.
if(TARGET tamsomachine)
  tamso_add_test(miniport_radar_detector_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/radar_detector_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
