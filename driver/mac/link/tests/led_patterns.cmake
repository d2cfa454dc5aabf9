# The LED patterns of each board wiring on a started card: what the LEDs
# show blink tick by blink tick for link, survey, join, traffic and radio
# states, read from the machine's LED outputs; and the two-pin and the
# blinking board's LEDs on virtual time while the card scans, joins a
# scripted access point and receives frames from it.
if(TARGET tamsomachine)
  tamso_add_test(miniport_led_patterns_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/led_patterns_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32)
  tamso_add_test(miniport_led_air_test LABEL driver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/led_air_test.cpp
    LIBS tamsonic_core tamsomachine tamsokernel tamsowin32 tamso_tshark_judge)
endif()
