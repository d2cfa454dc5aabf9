# Tests of the radio hardware layer: the layer's objects with the adapter
# record and stand-ins for the miniport calls it makes, driving the
# machine's baseband and RF chip models through the kernel's port routing.
tamso_add_test(hal_radio_test LABEL driver
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/stand_ins.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hal_delay_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bb_access_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rf_access_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rf_script_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rf_chip_types_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rf_power_states_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rf_init_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radio_card_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/channel_switch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/channel_plans_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gain_control_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/erp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/protection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_parameters_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/antenna_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/air_channel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radio_loops_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/led_setup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tx_power_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signal_stats_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rate_sets_test.cpp
    ${CMAKE_SOURCE_DIR}/driver/miniport/core/adapter.cpp
    ${CMAKE_SOURCE_DIR}/driver/miniport/core/event_ring.cpp
    ${CMAKE_SOURCE_DIR}/driver/miniport/core/adapter_release.cpp
    ${CMAKE_SOURCE_DIR}/driver/miniport/core/shared_memory.cpp
    ${CMAKE_SOURCE_DIR}/driver/miniport/rx/rx_buffers.cpp
    ${CMAKE_SOURCE_DIR}/driver/miniport/tx/tx_air_time.cpp
    ${CMAKE_SOURCE_DIR}/driver/mac/mgmt/mgmt_frame.cpp
    ${CMAKE_SOURCE_DIR}/driver/mac/scan/band_scripts.cpp
  LIBS tamsonic_hal tamsomachine tamsomachine_air tamsokernel)
