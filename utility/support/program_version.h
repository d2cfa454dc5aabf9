// Tamsoview's version resource: its file and product version, declared to
// the system at start-up, and the product version as the program shows it.
#pragma once

#include <string>

// The product version text of the resource.
inline constexpr char kProgramProductVersion[] = "1, 0, 0, 5";

// Declares the program's version resource (file version 1.0.0.5, the
// product version above under "040904E4").
void RegisterProgramVersion();
// "1, 0, 0, 5" as shown: every "," a "." and every blank dropped.
std::string ShownProductVersion(const char* productVersion);
// The shown product version of the program's file (its
// "\StringFileInfo\040904E4\ProductVersion"); empty without one.
std::string ProgramProductVersion();
