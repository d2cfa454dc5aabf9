// Switch test over the separate arguments; see command_switches.h.
#include "utility/shell/command_switches.h"

#include <strings.h>

#include "platform/win32/system/command_line.h"

bool HasCommandSwitch(const char* name) {
  const auto arguments = win32::CommandLineArguments();
  for (size_t i = 1; i < arguments.size(); ++i)
    if (strcasecmp(arguments[i].c_str(), name) == 0) return true;
  return false;
}
