# The card as an access point for scripted client stations on the air,
# judged by tshark: association, relay, the hold queue of dozing stations,
# probe requests (built by scapy) answered.
if(TARGET tamsomachine)
  tamso_add_test(miniport_ap_mode_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ap_mode_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(miniport_ap_mode_air_test PRIVATE
    TAMSO_PROBE_REQUESTS="${CMAKE_CURRENT_LIST_DIR}/probe_frames/probe_requests.py")
endif()
