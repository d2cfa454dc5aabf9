# The card as an access point for scripted client stations on the air,
# judged by tshark: association, relay, the hold queue of dozing stations.
if(TARGET tamsomachine)
  tamso_add_test(miniport_ap_mode_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ap_mode_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
