# The beacon interrupt's sequence stamp on the beacon ring's frame.
tamso_add_test(miniport_beacon_sequence_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/beacon_sequence_test.cpp
  LIBS tamsonic_core tamsomachine tamsokernel)

# The own beacon as a started card builds and loads it, judged by tshark.
if(TARGET tamsomachine)
  find_package(ZLIB REQUIRED)
  tamso_add_test(miniport_beacon_build_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/beacon_build_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge ZLIB::ZLIB)
endif()
