# Tests of the registry calls and of the database the processes share.
tamso_add_test(registry_calls_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_calls_test.cpp
  LIBS tamsowin32)
tamso_add_test(registry_processes_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_processes_test.cpp
  LIBS tamsowin32 SQLite::SQLite3)

# The kernel environment's configuration reads over this registry (their
# test lives with the kernel's tests; the kernel library links tamsowin32).
if(TARGET tamsokernel)
  tamso_add_test(kernel_configuration_test LABEL platform
    SOURCES ${CMAKE_SOURCE_DIR}/platform/kernel/system/tests/configuration_test.cpp
    LIBS tamsokernel tamsowin32)
endif()

# The database file as it is read when a program opens the registry, from
# databases the registry calls wrote.
tamso_add_fuzz_target(registry_database_fuzz LABEL platform RUNS 500
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_database_fuzz.cpp
  LIBS tamsowin32
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/database_corpus)
