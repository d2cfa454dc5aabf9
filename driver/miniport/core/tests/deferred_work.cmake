# Tests of the timers and work items and of the interrupt handling, each
# built from its own sources with recording stand-ins for the work they
# call into.
set(TAMSO_DEFERRED_SOURCES
  ${CMAKE_SOURCE_DIR}/driver/miniport/core/adapter.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/core/references.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/core/timers.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/core/work_items.cpp)

tamso_add_test(miniport_timers_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/timers_test.cpp ${TAMSO_DEFERRED_SOURCES}
  LIBS tamsokernel)

tamso_add_test(miniport_interrupts_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interrupts_test.cpp
          ${CMAKE_SOURCE_DIR}/driver/miniport/interrupts/interrupts.cpp ${TAMSO_DEFERRED_SOURCES}
  LIBS tamsokernel)

# The same with the simulated card: its line, TSF and compare register.
if(TARGET tamsomachine)
  tamso_add_test(miniport_interrupts_card_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/interrupts_card_test.cpp
            ${CMAKE_SOURCE_DIR}/driver/miniport/interrupts/interrupts.cpp ${TAMSO_DEFERRED_SOURCES}
    LIBS tamsomachine tamsokernel)
endif()
