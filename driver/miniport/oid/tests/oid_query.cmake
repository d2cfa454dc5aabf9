# Tests of the query handler and its cases, with the whole driver linked in.
tamso_add_test(miniport_oid_query_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oid_query_test.cpp
  LIBS tamsonic_core tamsokernel)
