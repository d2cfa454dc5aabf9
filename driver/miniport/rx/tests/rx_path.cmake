# Tests of the receive path: a real card on the air, frames from outside
# (scapy builds them) played into the medium, the bound protocol's view.
if(TARGET tamsomachine)
  tamso_add_test(miniport_rx_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/rx_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
  target_compile_definitions(miniport_rx_air_test PRIVATE
    TAMSO_RX_FRAME_TABLE="${CMAKE_CURRENT_LIST_DIR}/rx_frames/rx_frame_table.py")
endif()

# The peer-state table and the frame classes it gives.
tamso_add_test(miniport_rx_peer_state_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rx_peer_state_test.cpp
  LIBS tamsonic_core tamsomachine tamsokernel)

# Descriptor words and frame bytes of a chip gone wrong into the ring walk.
if(TARGET tamsomachine)
  tamso_add_fuzz_target(miniport_rx_fuzz LABEL driver RUNS 4000
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/rx_fuzz_target.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/rx_fuzz_corpus)
endif()

# The packet filter and the statistics on the air: scapy's frames played
# in, the card's own frames, tshark counting the capture.
if(TARGET tamsomachine)
  tamso_add_test(miniport_rx_filter_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/rx_filter_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(miniport_rx_filter_air_test PRIVATE
    TAMSO_FILTER_FRAMES="${CMAKE_CURRENT_LIST_DIR}/rx_frames/filter_frames.py")
endif()

# Two cards, two driver instances, one air.
if(TARGET tamsomachine)
  tamso_add_test(miniport_two_card_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/two_card_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
