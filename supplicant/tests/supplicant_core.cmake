# The protocol core on hand-made packets.
tamso_add_test(supplicant_eap_core_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/eap_core_test.cpp
  LIBS tamsoguard_core)
tamso_add_test(supplicant_tls_client_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tls_client_test.cpp
  LIBS tamsoguard_core)
