// The operating system's version code and name as the library tells them
// apart, and the conversion of a centre frequency to a channel number.
#pragma once

namespace tamsolib {

// Presets "unknown Windows version", 0 and ""; returns 1, or 0 when the
// version cannot be read. `name` holds 64, `servicePack` 128 characters.
int GetWindowsVersion(char* name, int* code, char* servicePack);

// The system's code for the status page: 1 Win32s; 3 Windows 95 (5 with
// the service-pack letter B or C); 6 Windows 98 (8 with A or B); 9 Me;
// 11 NT 4.0 and older; 12 2000; 17 XP; 20 to 24 the 5.2 editions by
// server, R2 and AMD64; 25 a 6.x workstation, 26 a 6.x server; 0 for any
// other version.
int ZX_Get_Windows_Version();

// MHz, or kHz (divided by 10 until below 10000).
int FrequencyToChannel(unsigned frequency);

}  // namespace tamsolib
