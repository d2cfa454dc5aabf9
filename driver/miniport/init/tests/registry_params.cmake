# Tests of the scrambled WEP key text and of the registry parameters.
tamso_add_test(key_text_scrambler_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_text_scrambler_test.cpp
          ${CMAKE_SOURCE_DIR}/driver/miniport/init/key_text_scrambler.cpp
  LIBS tamsoclock)
tamso_add_test(registry_params_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_params_test.cpp
  LIBS tamsonic_core tamsokernel tamsowin32)
# The values of the class key as the parameters are read over them.
tamso_add_fuzz_target(miniport_registry_values_fuzz LABEL driver RUNS 1000
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_values_fuzz_target.cpp
  LIBS tamsonic_core tamsokernel tamsowin32
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/registry_values_corpus)
