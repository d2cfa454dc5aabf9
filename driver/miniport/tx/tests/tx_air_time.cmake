# Air time and PLCP lengths of the transmit path against the standard's formulas.
tamso_add_test(miniport_tx_air_time_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tx_air_time_test.cpp
          ${CMAKE_SOURCE_DIR}/driver/miniport/tx/tx_air_time.cpp
          ${CMAKE_SOURCE_DIR}/driver/hal/rate/rates.cpp
  LIBS tamsokernel)
