// The operating system's version code and name as the library tells them
// apart, and the conversion of a centre frequency to a channel number.
#pragma once

namespace tamsolib {

// Presets "unknown Windows version", 0 and ""; returns 1, or 0 when the
// version cannot be read. `name` holds 64, `servicePack` 128 characters.
int GetWindowsVersion(char* name, int* code, char* servicePack);

// MHz, or kHz (divided by 10 until below 10000).
int FrequencyToChannel(unsigned frequency);

}  // namespace tamsolib
