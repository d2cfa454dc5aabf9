// Tamsoview's command-line switches ("-C", "-T", "-SHOWALL"). A switch
// counts when the whole command line, the program path included, holds it
// anywhere once upper-cased: in any letter case, after other arguments, and
// also inside the program path or inside another argument.
#pragma once

inline constexpr char kSwitchClose[] = "-C";
inline constexpr char kSwitchTray[] = "-T";
inline constexpr char kSwitchShowAll[] = "-SHOWALL";

// Whether the process's command line (GetCommandLine) holds the switch;
// the name is given in upper case.
bool HasCommandSwitch(const char* name);
