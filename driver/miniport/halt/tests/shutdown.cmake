# Tests of the shutdown handler on a simulated card brought up by the
# initialise handler: both paths, and the registration under NDIS 5.0.
if(TARGET tamsomachine)
  tamso_add_test(miniport_shutdown_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/shutdown_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
