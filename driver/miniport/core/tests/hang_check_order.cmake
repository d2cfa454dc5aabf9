# The hang check's fixed order of periodic steps, built from its own source
# with recording stand-ins for the steps it drives.
tamso_add_test(miniport_hang_check_order_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hang_check_order_test.cpp
          ${CMAKE_SOURCE_DIR}/driver/miniport/core/check_for_hang.cpp ${TAMSO_DEFERRED_SOURCES}
  LIBS tamsokernel)
