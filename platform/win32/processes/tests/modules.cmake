# Tests of module loading and string resources. The test module is built
# beside the tests under a Windows-style name.
add_library(Win32TestModule MODULE ${CMAKE_CURRENT_LIST_DIR}/test_module.cpp)
target_include_directories(Win32TestModule PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(Win32TestModule PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME "Win32TestModule.dll")

tamso_add_test(win32_modules_test LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/modules_test.cpp
  LIBS tamsowin32)
add_dependencies(win32_modules_test Win32TestModule)
