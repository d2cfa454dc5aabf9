# The survey against the machine's scripted access points, through the scan
# and BSSID-list OIDs, judged by tshark.
if(TARGET tamsomachine)
  tamso_add_test(miniport_survey_bssid_list_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/survey_bssid_list_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
