# Tests of the transmit side on the air: a real card sends through the
# driver, the chip's transmit engine puts the frames on the medium, tshark
# judges the capture (kept under <build>/captures/ when a test failed).
if(TARGET tamsomachine)
  tamso_add_test(miniport_mgmt_send_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mgmt_send_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
if(TARGET tamsomachine)
  tamso_add_test(miniport_tx_data_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tx_data_air_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tx_duration_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
if(TARGET tamsomachine)
  tamso_add_test(miniport_tx_control_registers_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tx_control_registers_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
