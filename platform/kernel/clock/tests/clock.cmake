# Tests of the one clock.
tamso_add_test(kernel_clock_timer_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clock_timer_test.cpp LIBS tamsokernel)
