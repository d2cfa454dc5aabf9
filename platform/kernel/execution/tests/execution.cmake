# Tests of checking mode and its violation table.
tamso_add_test(kernel_checking_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/checking_test.cpp LIBS tamsokernel)
tamso_add_test(kernel_violation_table_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/violation_table_test.cpp LIBS tamsokernel)
