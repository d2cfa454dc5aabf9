# Tests of the cipher state, the key table and the NIC start against the
# machine's adapter card, with the whole driver linked in.
tamso_add_test(miniport_cipher_state_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cipher_state_test.cpp
  LIBS tamsonic_core tamsomachine tamsokernel)
tamso_add_test(miniport_nic_start_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nic_start_test.cpp
  LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
# The hardware radio switch's reading through the chip model's input pins.
tamso_add_test(miniport_radio_switch_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/radio_switch_test.cpp
  LIBS tamsonic_core tamsomachine tamsokernel)
