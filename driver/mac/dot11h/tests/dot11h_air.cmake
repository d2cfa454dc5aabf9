# 802.11h on the air: a card and the machine's
# scripted access point (channel switch, TPC and measurement requests,
# Quiet element), judged by tshark; and the spectrum receivers under
# libFuzzer.
if(TARGET tamsomachine)
  find_package(ZLIB REQUIRED)
  tamso_add_test(miniport_dot11h_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dot11h_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge ZLIB::ZLIB)
  tamso_add_fuzz_target(miniport_dot11h_fuzz LABEL driver RUNS 4000
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dot11h_fuzz_target.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/dot11h_fuzz_corpus)
endif()
if(TARGET tamsomachine)
  tamso_add_test(miniport_dot11h_channel_switch_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/channel_switch_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
