# Tests of the signature check of downloaded files.
tamso_add_test(win32_wintrust_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wintrust_test.cpp
  LIBS tamsowin32)
target_compile_definitions(win32_wintrust_test PRIVATE TAMSO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The signature block of a downloaded setup program, and the certificate
# files of the stores, as they are read.
tamso_add_fuzz_target(signed_file_fuzz LABEL platform RUNS 1000
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/signed_file_fuzz.cpp
  LIBS tamsowin32
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/signed_file_corpus)
tamso_add_fuzz_target(certificate_file_fuzz LABEL platform RUNS 1000
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/certificate_file_fuzz.cpp
  LIBS tamsowin32 OpenSSL::Crypto
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/certificate_corpus)
foreach(target signed_file_fuzz signed_file_fuzz_replay)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE TAMSO_TRUST_FUZZ_STORES="${CMAKE_CURRENT_LIST_DIR}/fuzz/stores")
  endif()
endforeach()
