# The transmit hang test and the recovery of a skipped transmit ring.
if(TARGET tamsomachine)
  tamso_add_test(miniport_tx_hang_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tx_hang_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
