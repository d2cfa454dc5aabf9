// Device matching and removal of the clean-up tools; see device_removal.h.
#include "tools/common/device_removal.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/win32/setupapi/setupapi_devices.h"
#include "platform/win32/system/system_version.h"

namespace tools {

// Builds PCI ID patterns, tests them against a device's hardware-ID list and walks a SetupAPI
// device set with them, counting the matches and removing them on request. The walk asks the ID
// test about each enumerated device. Nothing is kept between calls: a walk makes its own device
// set, so a count taken after a removal looks at the system afresh. For example, 0x7B5D and 0x6A11
// give "VEN_7B5D&DEV_6A11".
std::string HardwareIdPattern(unsigned vendorId, unsigned deviceId) {
  char text[32];
  std::snprintf(text, sizeof text, "VEN_%04X&DEV_%04X", vendorId & 0xFFFF, deviceId & 0xFFFF);
  return text;
}

bool FirstIdMatches(const char* hardwareIds, size_t size, const std::string& pattern) {
  // The list is a run of NUL-terminated strings, so the first NUL ends the first ID and the later
  // IDs are not compared. The bound keeps the read inside a buffer that has no NUL.
  std::string first(hardwareIds, strnlen(hardwareIds, size));
  std::string upperPattern = pattern;
  for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char& c : upperPattern) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upperPattern.empty() || first.find(upperPattern) != std::string::npos;
}

int RemoveMatchingDevices(const char* className, const std::string& pattern, bool remove, DWORD listFlags) {
  GUID guids[10] = {};
  DWORD count = 0;
  // A name the system does not know succeeds with no GUID: that too is no class.
  if (!SetupDiClassGuidsFromNameA(className, guids, 10, &count) || count == 0) return 0;
  // With DIGCF_ALLCLASSES in the flags SetupAPI ignores the GUID, and the class name then only
  // decides whether there is a walk at all; with flags of 0 the GUID does filter.
  HDEVINFO set = SetupDiGetClassDevsA(&guids[0], nullptr, nullptr, listFlags);
  if (set == INVALID_HANDLE_VALUE) return 0;

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  const bool family9x = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;

  int matching = 0;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    char ids[1000] = {};
    DWORD type = 0;
    // A device without a readable list keeps the empty first ID.
    SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(ids), sizeof ids,
                                      nullptr);
    if (!FirstIdMatches(ids, sizeof ids, pattern)) continue;
    // Counted before the removal is tried, so the result says how many devices matched, not how
    // many went away.
    ++matching;
    if (!remove) continue;
    if (family9x) {
      SetupDiRemoveDevice(set, &device);
    } else {
      SetupDiCallClassInstaller(DIF_REMOVE, set, &device);
      SetupDiDeleteDevRegKey(set, &device, DICS_FLAG_CONFIGSPECIFIC, 0xFFFFFFFF, DIREG_BOTH);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return matching;
}

}  // namespace tools
