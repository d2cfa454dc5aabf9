# Tests of the driver's entry, handlers and adapter record.

# The built module, loaded as the host loads it.
tamso_add_test(miniport_driver_entry_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver_entry_test.cpp LIBS tamsokernel)
target_compile_definitions(miniport_driver_entry_test PRIVATE
  TAMSONIC_MODULE_PATH="$<TARGET_FILE:${TAMSONIC_MODULE}>")
add_dependencies(miniport_driver_entry_test ${TAMSONIC_MODULE})

# The handlers linked in, driven through the kernel environment.
tamso_add_test(miniport_send_handlers_test LABEL driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_handlers_test.cpp LIBS tamsonic_core tamsokernel)
