// Tamsoview's options under HKEY_CURRENT_USER "Software\Orvane\OrvaneWireless\"
// (REG_DWORD "systray", "auto", "showall"), the PCMCIA service state of the
// machine, and the name of the preferences library the start-up requires.
// Registry errors leave the defaults: tray icon shown, automatic connection
// on, showall off.
#pragma once

#include <string>

inline constexpr char kOptionsKey[] = "Software\\Orvane\\OrvaneWireless\\";
inline constexpr char kOptionSystray[] = "systray";
inline constexpr char kOptionAuto[] = "auto";
inline constexpr char kOptionShowAll[] = "showall";
inline constexpr char kOptionPreferencesLibrary[] = "PreferencesLibrary";
inline constexpr char kPcmciaServiceKey[] = "System\\CurrentControlSet\\Services\\PCMCIA";
inline constexpr char kPcmciaStartValue[] = "Start";

struct UtilityOptions {
  bool showTrayIcon = true;
  bool autoConnect = true;
  bool showAll = false;
};

// Opens or creates the options key: a new key gets "systray" 1, "auto" 1,
// "showall" 0; an existing one gets "systray" and "auto" 1 where missing.
UtilityOptions LoadUtilityOptions();

// Whether the PCMCIA service is disabled ("Start" 4).
bool PcmciaServiceDisabled();

// The preferences library's file name (REG_SZ in the options key); empty
// when no preferences library is configured.
std::string PreferencesLibraryName();
