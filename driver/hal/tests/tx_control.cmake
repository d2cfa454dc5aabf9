# The radio layer's per-frame descriptor fields and burst NAVs.
tamso_add_test(hal_tx_control_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tx_control_test.cpp
  LIBS tamsonic_core tamsokernel)
