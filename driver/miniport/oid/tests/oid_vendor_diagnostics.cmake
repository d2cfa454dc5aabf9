# Tests of the vendor diagnostics, register and identification OIDs on a
# simulated card.
if(TARGET tamsomachine)
  tamso_add_test(miniport_oid_vendor_diagnostics_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/oid_vendor_diagnostics_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
