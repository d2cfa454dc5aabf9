// GetCommandLine: the program's command line as one text, the program path
// first, arguments that hold a space or a quote quoted as Windows quotes them.
// The program's entry sets it from argv; the separate arguments stay
// available for a switch test that compares whole arguments.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/win_types.h"

LPSTR GetCommandLineA();
#define GetCommandLine GetCommandLineA

namespace win32 {

void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(const std::vector<std::string>& arguments);
// The arguments as given, the program path first.
std::vector<std::string> CommandLineArguments();

}  // namespace win32
