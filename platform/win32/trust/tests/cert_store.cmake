# Tests of the certificate stores: the contexts' lifetime and their
# properties over a store filled by the openssl program.
tamso_add_test(win32_cert_store_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cert_store_test.cpp
  LIBS tamsowin32)
target_compile_definitions(win32_cert_store_test PRIVATE TAMSO_CERT_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
