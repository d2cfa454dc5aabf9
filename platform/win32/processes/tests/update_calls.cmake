# Tests of the program calls the update check and the address tools make:
# processes, the version resource, the temporary folder, wide strings, and
# the address leases (iphelper/tests) in the same program.
tamso_add_test(win32_program_calls_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_calls_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../iphelper/tests/ip_leases_test.cpp
  LIBS tamsowin32)
