# Tests of the PCI functions' ports, interrupt lines and bus resources.
tamso_add_test(kernel_port_registration_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_registration_test.cpp LIBS tamsokernel)
tamso_add_test(kernel_interrupt_lines_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interrupt_lines_test.cpp LIBS tamsokernel)
tamso_add_test(kernel_adapter_resources_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/adapter_resources_test.cpp LIBS tamsokernel)
