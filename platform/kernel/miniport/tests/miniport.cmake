# Tests of the miniport calls: the shutdown handler's registration and call.
tamso_add_test(kernel_shutdown_handler_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shutdown_handler_test.cpp LIBS tamsokernel)
# What a halt leaves behind, as checking mode reports it.
tamso_add_test(kernel_halt_faults_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/halt_faults_test.cpp LIBS tamsokernel)
