// Tamsoview's command-line switches ("-C", "-T", "-SHOWALL"). A switch
// counts when an argument after the program path equals it, in any letter
// case; a hyphen and a letter inside the program path or inside another
// argument do not count.
#pragma once

inline constexpr char kSwitchClose[] = "-C";
inline constexpr char kSwitchTray[] = "-T";
inline constexpr char kSwitchShowAll[] = "-SHOWALL";

// Whether the process's command line (GetCommandLine's arguments) has it.
bool HasCommandSwitch(const char* name);
