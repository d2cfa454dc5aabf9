# The protocol core on hand-made packets.
tamso_add_test(supplicant_eap_core_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/eap_core_test.cpp
  LIBS tamsoguard_core)
tamso_add_test(supplicant_tls_client_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tls_client_test.cpp
  LIBS tamsoguard_core)

# Fuzz targets over the EAPOL, EAP and EAP-TLS/TLS record parsers.
tamso_add_fuzz_target(supplicant_eapol_eap_fuzz LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/eapol_eap_fuzz.cpp
  LIBS tamsoguard_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus_eapol)
tamso_add_fuzz_target(supplicant_eap_tls_fuzz LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/eap_tls_fuzz.cpp
  LIBS tamsoguard_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus_tls)
tamso_add_test(supplicant_adapter_enumeration_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/adapter_enumeration_test.cpp
  LIBS tamsoguard_core)

# The configuration file as the identity and the EAP-TLS settings are read
# from it.
tamso_add_fuzz_target(supplicant_config_file_fuzz LABEL supplicant RUNS 1000
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/config_file_fuzz.cpp
  LIBS tamsoguard_core
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus_config)
