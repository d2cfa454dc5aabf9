// infclean: removes the network-class devices that carry the chip's
// default hardware ID, records in the registry whether it found one
// ("CardExist"), and deletes the OEM INF files, with their PNF files, that
// an earlier installation of the brand card left in the INF folders.
#pragma once

#include <string>

namespace infclean {

inline constexpr const char* kSettingsKey = "Software\\Set6A02";
inline constexpr const char* kCardExistValue = "CardExist";

// The devices of the class, present or not, whose first hardware ID holds
// the pattern; removed with `remove`. 0 for a class the system does not know.
int RemoveMatchingDevices(const char* className, const std::string& pattern, bool remove);

// Deletes the brand card's INF and PNF files of a folder (a Win32 path
// ending in '\').
void DeleteCardInfFiles(const std::string& folder);

// The whole run; the exit code, always 0.
int Run();

}  // namespace infclean
