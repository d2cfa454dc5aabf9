# Tests of the shared memory, rings and pools, the serial EEPROM reader
# with the board data, and the event ring. They build the code under test
# from its own files, with the adapter record it runs on.
set(MINIPORT_SHARED_MEMORY_SOURCES
  ${CMAKE_SOURCE_DIR}/driver/miniport/core/adapter.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/core/adapter_release.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/core/shared_memory.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/tx/tx_rings_init.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/tx/tx_scatter_gather.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/tx/tcb_completion.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/tx/frame_buffer_pool.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/rx/rx_buffers.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/core/event_ring.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/init/eeprom.cpp
  ${CMAKE_SOURCE_DIR}/driver/miniport/init/eeprom_board_data.cpp)
tamso_add_test(miniport_event_ring_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_ring_test.cpp ${MINIPORT_SHARED_MEMORY_SOURCES}
  LIBS tamsokernel)
tamso_add_test(miniport_eeprom_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/eeprom_test.cpp ${MINIPORT_SHARED_MEMORY_SOURCES}
  LIBS tamsomachine tamsokernel)
tamso_add_test(miniport_shared_memory_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shared_memory_test.cpp ${MINIPORT_SHARED_MEMORY_SOURCES}
  LIBS tamsokernel)
# The completion walk reaches the management send's drain: the whole driver.
tamso_add_test(miniport_tcb_completion_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcb_completion_test.cpp
  LIBS tamsonic_core tamsokernel)
