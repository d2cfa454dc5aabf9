# Station power save on the air with the machine's scripted access point,
# judged by tshark.
if(TARGET tamsomachine)
  tamso_add_test(miniport_power_save_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/power_save_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
