# Tests of the signature check of downloaded files.
tamso_add_test(win32_wintrust_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wintrust_test.cpp
  LIBS tamsowin32)
target_compile_definitions(win32_wintrust_test PRIVATE TAMSO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
