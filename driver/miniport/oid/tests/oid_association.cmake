# The association and configuration OIDs on a started card, and against
# the machine's scripted access point on the air (judged by tshark).
if(TARGET tamsomachine)
  tamso_add_test(miniport_oid_association_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/oid_association_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
