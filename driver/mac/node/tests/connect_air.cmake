# A real card connecting to the machine's scripted access point on the air,
# judged by tshark.
if(TARGET tamsomachine)
  tamso_add_test(miniport_connect_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/connect_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()

# The card's first connect at its start, on the single- and the dual-band
# RF chip.
if(TARGET tamsomachine)
  tamso_add_test(miniport_initial_connect_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/initial_connect_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
