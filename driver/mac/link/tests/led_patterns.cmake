# The LED patterns of each board wiring on a started card: what the LEDs
# show blink tick by blink tick for link, survey, join, traffic and radio
# states, read from the machine's LED outputs.
if(TARGET tamsomachine)
  tamso_add_test(miniport_led_patterns_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/led_patterns_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
endif()
