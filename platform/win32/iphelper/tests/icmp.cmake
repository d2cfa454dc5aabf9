# Tests of the ICMP echo calls and the Windows Sockets name calls; the
# system's own ping judges which addresses answer.
tamso_add_test(win32_icmp_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/icmp_test.cpp
  LIBS tamsowin32)
target_compile_definitions(win32_icmp_test PRIVATE TAMSO_SYSTEM_PING="/usr/bin/ping"
  TAMSO_ICMP_CORPUS="${CMAKE_CURRENT_LIST_DIR}/icmp_corpus")
# The reader of received ICMP messages is fuzzed from a few real replies.
tamso_add_fuzz_target(icmp_message_fuzz LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/icmp_message_fuzz.cpp
  LIBS tamsowin32
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/icmp_corpus)
