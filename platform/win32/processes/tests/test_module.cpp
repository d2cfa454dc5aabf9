// A module for the loader tests: one function and a small string table.
#include "platform/win32/resources/string_resources.h"

namespace {
constexpr StringResource kStrings[] = {{100, "short"}, {101, "a longer text of the module"}, {0, nullptr}};
}

extern "C" __attribute__((visibility("default"))) int TestModuleAnswer() { return 42; }
extern "C" __attribute__((visibility("default"))) const StringResource* TamsoStringResources() { return kStrings; }
