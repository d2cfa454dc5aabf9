// The program that owns the test programs' precompiled GoogleTest header
// (cmake/TamsoTesting.cmake). It is never run; it only has to compile and link.
#include <gtest/gtest.h>
