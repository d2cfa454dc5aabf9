# The reset handler and the hang check on a started card sending to an
# access point; tshark judges the capture.
if(TARGET tamsomachine)
  tamso_add_test(miniport_reset_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/reset_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
