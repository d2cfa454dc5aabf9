# Suspend to D3 and Wake-on-LAN on the air: wake-up patterns and the magic
# packet armed through the PnP OIDs, scapy's frames played in, the PME
# status on the PCI model, the link back after resume judged by tshark;
# and the wake-pattern OIDs against the chip's slot registers.
if(TARGET tamsomachine)
  tamso_add_test(miniport_wake_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wake_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
  target_compile_definitions(miniport_wake_air_test PRIVATE
    TAMSO_WAKE_FRAMES="${CMAKE_CURRENT_LIST_DIR}/wake_frames/wake_frames.py")
endif()

tamso_add_test(miniport_wake_patterns_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wake_patterns_test.cpp
  LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)

# Wake-up pattern records of any shape into the add and remove OIDs.
if(TARGET tamsomachine)
  tamso_add_fuzz_target(miniport_wake_pattern_fuzz LABEL driver RUNS 4000
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wake_pattern_fuzz_target.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/wake_fuzz_corpus)
endif()
