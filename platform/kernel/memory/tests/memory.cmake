# Tests of the tagged memory and the packet pools over it.
tamso_add_test(kernel_memory_packet_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_packet_test.cpp LIBS tamsokernel)
