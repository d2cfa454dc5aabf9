# Tests of the initialise and halt handlers: the driver's entry and the
# whole driver linked in, a simulated card in a slot and the adapter's
# class key in a registry of the test's own. The NIC start is linked
# through a wrapper so that one row of the failure table can make it fail.
if(TARGET tamsomachine)
  tamso_add_test(miniport_initialize_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/initialize_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
  target_link_options(miniport_initialize_test PRIVATE
    -Wl,--wrap=_Z10MpStartNicP14AdapterContext)
endif()
