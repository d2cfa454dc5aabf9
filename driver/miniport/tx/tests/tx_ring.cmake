# The transmit rings' helpers.
tamso_add_test(miniport_tx_ring_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tx_ring_test.cpp
  LIBS tamsonic_core tamsokernel)
