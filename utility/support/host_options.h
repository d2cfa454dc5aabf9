// The hosts the support code talks to, options of the program (texts
// under the options key) with built-in defaults.
#pragma once

#include <string>

// The option's text; the fallback when it is missing, empty or not a text.
std::string HostOption(const char* name, const char* fallback);
