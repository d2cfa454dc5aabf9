// Finding, counting and removing the devices whose first hardware ID holds
// a pattern, as devrescan and infclean do it.
#pragma once

#include <string>

#include "platform/win32/base/win_types.h"

namespace tools {

// "VEN_%04X&DEV_%04X".
std::string HardwareIdPattern(unsigned vendorId, unsigned deviceId);

// Whether the first ID of a hardware-ID list (as SPDRP_HARDWAREID gives it,
// at most `size` bytes) holds the pattern, letters compared upper-cased; an
// empty pattern matches every device.
bool FirstIdMatches(const char* hardwareIds, size_t size, const std::string& pattern);

// The number of devices of the list made for the class with `listFlags`
// (DIGCF_*) whose first hardware ID holds the pattern; with `remove` each is
// removed, on the 9x family by SetupDiRemoveDevice, otherwise by the class
// installer's DIF_REMOVE and the deletion of its registry keys (results not
// examined). 0 when the system has no class of that name or the list
// cannot be made.
int RemoveMatchingDevices(const char* className, const std::string& pattern, bool remove, DWORD listFlags);

}  // namespace tools
