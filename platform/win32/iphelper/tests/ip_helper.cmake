# Tests of IP Helper's adapter list and interface table over the machine's network state.
tamso_add_test(win32_ip_helper_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ip_helper_test.cpp
  LIBS tamsowin32)
tamso_add_test(win32_ip_interfaces_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ip_interfaces_test.cpp
  LIBS tamsowin32)
