# The supplicant against real authenticators on a veth pair (root; skipped
# with the reason otherwise).
add_library(tamsoguard_test_peers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/veth_pair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/supplicant_peer.cpp)
target_include_directories(tamsoguard_test_peers PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tamsoguard_test_peers PUBLIC tamsoguard_core deriro GTest::gtest)

tamso_add_test(supplicant_hostapd_md5_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostapd_md5_test.cpp
  LIBS tamsoguard_test_peers)

# EAP-TLS against GnuTLS behind the test authenticator.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GNUTLS REQUIRED IMPORTED_TARGET gnutls)
tamso_add_test(supplicant_gnutls_eap_tls_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gnutls_eap_tls_test.cpp ${CMAKE_CURRENT_LIST_DIR}/gnutls_authenticator.cpp
  LIBS tamsoguard_test_peers PkgConfig::GNUTLS)

# The adapter watcher with cards on veth pairs.
tamso_add_test(supplicant_adapter_watcher_test LABEL supplicant
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/adapter_watcher_test.cpp
  LIBS tamsoguard_test_peers)
