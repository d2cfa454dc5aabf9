# The halt handler's waits for the join and band-switch work gates on a
# simulated card brought up by the initialise handler.
if(TARGET tamsomachine)
  tamso_add_test(miniport_halt_work_gates_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/halt_work_gates_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
