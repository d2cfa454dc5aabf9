# Tests of the stream sockets read and written through the file calls.
tamso_add_test(win32_stream_socket_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_socket_test.cpp ${CMAKE_CURRENT_LIST_DIR}/stream_peer.cpp
  LIBS tamsowin32)
