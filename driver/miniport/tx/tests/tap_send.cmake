# The frames of a card's TAP interface into the send path, through the TAP
# protocol's binding.
if(TARGET tamsomachine AND TARGET tamsohost_run)
  tamso_add_fuzz_target(miniport_tap_send_fuzz LABEL driver RUNS 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tap_send_fuzz_target.cpp
    LIBS tamsonic_core tamsohost_run tamsomachine tamsokernel tamsowin32
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/tap_send_fuzz_corpus)
endif()
