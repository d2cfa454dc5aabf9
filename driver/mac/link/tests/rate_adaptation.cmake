# Rate adaptation and the contention-window tuning on a started card over a
# lossy link of the machine's air.
if(TARGET tamsomachine)
  tamso_add_test(miniport_rate_adaptation_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/rate_adaptation_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
