# Tests of the protocols bound above an adapter instance.
tamso_add_test(kernel_protocol_binding_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/protocol_binding_test.cpp LIBS tamsokernel)
