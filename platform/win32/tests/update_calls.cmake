# Tests of the calls the update check and the address tools make: the
# signature check of downloaded files, stream sockets, the address leases,
# processes, the version resource, the temporary folder, wide strings.
tamso_add_test(win32_wintrust_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wintrust_test.cpp
  LIBS tamsowin32)
target_compile_definitions(win32_wintrust_test PRIVATE TAMSO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
tamso_add_test(win32_stream_socket_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_socket_test.cpp ${CMAKE_CURRENT_LIST_DIR}/stream_peer.cpp
  LIBS tamsowin32)
tamso_add_test(win32_program_calls_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_calls_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ip_leases_test.cpp
  LIBS tamsowin32)
