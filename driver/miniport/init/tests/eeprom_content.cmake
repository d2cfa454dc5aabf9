# EEPROM image files and the content of the part, as the machine reads the
# file and the initialise handler reads the board data from the part.
if(TARGET tamsomachine)
  tamso_add_fuzz_target(miniport_eeprom_fuzz LABEL driver RUNS 50
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/eeprom_fuzz_target.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/eeprom_fuzz_corpus)
endif()
