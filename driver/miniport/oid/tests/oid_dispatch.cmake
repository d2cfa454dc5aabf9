# Tests of the OID dispatch and the general, 802.3 and PnP cases on a
# simulated card brought up by the initialise handler: the conformance
# table and the cases' effects.
if(TARGET tamsomachine)
  tamso_add_test(miniport_oid_dispatch_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/oid_conformance_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/oid_general_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()

# Random OID codes, lengths and contents into both handlers.
if(TARGET tamsomachine)
  tamso_add_fuzz_target(miniport_oid_fuzz LABEL driver RUNS 10000
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/oid_fuzz_target.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
