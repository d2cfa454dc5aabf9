// Fuzz target: the machine description parser takes text written by hand or
// by other programs; whatever it is given, it either accepts a description
// or refuses it with a "<file>:<line>: <what>" message, and never crashes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/system/machine_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto result = machine::ParseMachineDescription(text, "fuzz.machine");
  if (!result.error.empty() && result.error.find("fuzz.machine:") == std::string::npos) std::abort();
  return 0;
}
