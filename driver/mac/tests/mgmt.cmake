# Tests of the management frames, the beacon parser, the survey's lists and
# the BSSID-list OIDs, with the whole driver linked in.
tamso_add_test(driver_mac_mgmt_frame_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mgmt_frame_test.cpp
  LIBS tamsonic_core tamsokernel)
tamso_add_test(driver_mac_beacon_parser_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mgmt_parser_test.cpp
  LIBS tamsonic_core tamsokernel)
target_compile_definitions(driver_mac_beacon_parser_test PRIVATE
  TAMSO_BEACON_TABLE="${CMAKE_CURRENT_LIST_DIR}/mgmt_frames/beacon_table.py")
# A real card's survey on the air, judged by tshark.
if(TARGET tamsomachine)
  tamso_add_test(driver_mac_survey_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/survey_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
# Scapy's beacons and probe responses on the air, heard by a surveying card.
if(TARGET tamsomachine)
  tamso_add_test(driver_mac_beacon_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/beacon_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(driver_mac_beacon_air_test PRIVATE
    TAMSO_BEACON_TABLE="${CMAKE_CURRENT_LIST_DIR}/mgmt_frames/beacon_table.py")
endif()
tamso_add_test(driver_mac_survey_lists_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/survey_lists_test.cpp
  LIBS tamsonic_core tamsokernel)

# Frames off the air through the element search, the beacon parser and the
# scan-list update.
tamso_add_fuzz_target(driver_mac_beacon_fuzz LABEL driver RUNS 4000
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/beacon_parser_fuzz.cpp
  LIBS tamsonic_core tamsokernel
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/beacon_fuzz_corpus)
# The power-save TIM tests against tshark's reading of the same elements.
tamso_add_test(driver_mac_power_save_tim_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/power_save_tim_test.cpp
  LIBS tamsonic_core tamsokernel tamso_tshark_judge ZLIB::ZLIB)
# The access point's station table: slots, classes, reachability, TIM, ageing.
tamso_add_test(driver_mac_station_table_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/station_table_test.cpp
  LIBS tamsonic_core tamsokernel)
# The dual-band card's band scripts on the machine's RF chip, and its joins
# on either band, judged by the RF model and by tshark.
if(TARGET tamsomachine)
  tamso_add_test(driver_mac_band_switch_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/band_switch_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
