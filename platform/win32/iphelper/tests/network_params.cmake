# Tests of IP Helper's network parameters (the DNS servers) over the registry.
tamso_add_test(win32_network_params_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/network_params_test.cpp
  LIBS tamsowin32)
