# Tests of the security OID cases on a simulated card.
if(TARGET tamsomachine)
  tamso_add_test(miniport_oid_security_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/oid_security_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
if(TARGET tamsomachine)
  tamso_add_test(miniport_oid_security_association_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/oid_security_association_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
