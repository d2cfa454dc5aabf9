// Switch test over the whole upper-cased command line; see command_switches.h.
#include "utility/shell/app/command_switches.h"

#include <cctype>
#include <string>

#include "platform/win32/system/command_line.h"

bool HasCommandSwitch(const char* name) {
  const char* line = GetCommandLine();
  std::string upper = line != nullptr ? line : "";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(name) != std::string::npos;
}
