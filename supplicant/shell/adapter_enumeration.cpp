// Adapter enumeration over SetupAPI and the Net class keys. The driver
// property names the driver key relative to the class root. Each record is
// cleared before it is filled, and a device whose driver key, Linkage
// export path or interface GUID cannot be read is left out, so that no
// record carries another adapter's values. The keys are opened for reading.
#include "supplicant/shell/adapter_enumeration.h"

#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setupapi/setupapi_devices.h"
#include "platform/win32/system/system_version.h"
#include "tools/common/hardware_ids.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Empty means no override is set. WalkAdapters fetches the pattern again on each walk, so a change
// applies from the next count or enumeration.
std::string g_override;

// Taking each character as unsigned char matters: bytes above 127 would otherwise reach tolower as
// negative values, which is undefined behaviour.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A REG_SZ (or the first string of a REG_MULTI_SZ) of at most size bytes.
bool ReadText(HKEY key, const char* subKey, const char* value, char* out, DWORD size) {
  HKEY opened = key;
  if (subKey && RegOpenKeyExA(key, subKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  std::string buffer(size, '\0');
  DWORD length = size;
  DWORD type = 0;
  // A value longer than the buffer makes the query fail, so a long text is refused rather than
  // cut.
  LONG result = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &length);
  // Only a key opened here is closed; with a null subKey, opened is the caller's own key.
  if (subKey) RegCloseKey(opened);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ)) return false;
  // Registry text need not end in a null, so the search is bounded by the length returned. With
  // size 50, a text of 49 characters fits, while 50 without a null are refused and out stays
  // untouched.
  size_t text = strnlen(buffer.data(), length);
  if (text >= size) return false;  // no room for the terminator
  std::memcpy(out, buffer.data(), text);
  out[text] = '\0';
  return true;
}

bool HasSubKey(HKEY key, const char* subKey) {
  HKEY opened;
  if (RegOpenKeyExA(key, subKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// A failed version query counts as NT, which makes enumerate_adapters apply its stricter check for
// a started device.
bool IsNt() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return !GetVersionExA(&info) || info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Walks the present Net devices that match; calls visit(set, device, driver key, its text).
template <typename Visit>
void WalkAdapters(Visit visit) {
  // Only the first class GUID returned is used. If the name cannot be resolved, nothing is visited
  // and callers see zero adapters.
  GUID classes[10];
  DWORD required = 0;
  if (!SetupDiClassGuidsFromNameA("Net", classes, 10, &required) || required < 1) return;
  HDEVINFO set = SetupDiGetClassDevsA(&classes[0], nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  // A null class opens the root above all classes, which is what the relative driver key needs.
  // Failure comes back as INVALID_HANDLE_VALUE, not null.
  HKEY classRoot = SetupDiOpenClassRegKey(nullptr, KEY_READ);
  if (classRoot == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) {
    SetupDiDestroyDeviceInfoList(set);
    return;
  }
  std::string pattern = Lower(hardware_id_pattern());
  SP_DEVINFO_DATA device{};
  // SetupAPI rejects the structure unless its size is set before the first call.
  device.cbSize = sizeof device;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    // The buffers are zeroed and offered one byte short, so the text stays terminated. The
    // hardware IDs are a list of strings, and turning the array into a std::string below stops at
    // the first null, so only the first ID is searched.
    char hardwareIds[1000] = {}, driver[1000] = {};
    if (!SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, nullptr,
                                           reinterpret_cast<BYTE*>(hardwareIds), sizeof hardwareIds - 1, nullptr) ||
        !SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_DRIVER, nullptr, reinterpret_cast<BYTE*>(driver),
                                           sizeof driver - 1, nullptr))
      continue;
    HKEY driverKey;
    if (RegOpenKeyExA(classRoot, driver, 0, KEY_READ, &driverKey) != ERROR_SUCCESS) continue;
    char lowerRange[100] = {};
    // LowerRange must be exactly "ethernet" in any case, so a longer list does not match. The
    // hardware ID need only contain the pattern somewhere.
    bool matches = HasSubKey(driverKey, "Linkage") && HasSubKey(driverKey, "Ndi\\Interfaces") &&
                   ReadText(driverKey, "Ndi\\Interfaces", "LowerRange", lowerRange, sizeof lowerRange) &&
                   Lower(lowerRange) == "ethernet" && Lower(hardwareIds).find(pattern) != std::string::npos;
    // The driver key is open only during the visit, so the visitor must neither keep nor close it.
    if (matches) visit(set, device, driverKey, driver);
    RegCloseKey(driverKey);
  }
  RegCloseKey(classRoot);
  SetupDiDestroyDeviceInfoList(set);
}

}  // namespace

void set_hardware_id_override(const std::string& pattern) { g_override = pattern.size() >= 2 ? pattern : ""; }

std::string hardware_id_pattern() {
  if (!g_override.empty()) return g_override;
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "VEN_%04X&DEV_%04X", tools::kBrandVendorId, tools::kBrandDeviceId);
  return pattern;
}

// Devices that are not started are counted too, so the total can exceed what enumerate_adapters
// returns. A device whose status cannot be read adds to the total but not to the problems.
size_t count_adapters(size_t* problems) {
  size_t total = 0;
  *problems = 0;
  WalkAdapters([&](HDEVINFO, SP_DEVINFO_DATA& device, HKEY, const char*) {
    ++total;
    ULONG status = 0, problem = 0;
    if (CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) == CR_SUCCESS && (status & DN_HAS_PROBLEM))
      ++*problems;
  });
  return total;
}

size_t enumerate_adapters(AdapterRecordList* list) {
  list->count = 0;
  bool nt = IsNt();
  WalkAdapters([&](HDEVINFO, SP_DEVINFO_DATA& device, HKEY driverKey, const char* driver) {
    if (list->count >= kMaxAdapterRecords) return;
    ULONG status = 0, problem = 0;
    // Off the NT family the status is not asked for, and a matching device is taken as it is.
    if (nt && (CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) != CR_SUCCESS || !(status & DN_STARTED)))
      return;
    // The record is filled in place just past the valid ones and becomes valid only when count is
    // raised at the end. An early return therefore drops it, and the next device clears and reuses
    // the same place.
    AdapterRecord& r = list->records[list->count];
    r = AdapterRecord{};
    if (std::strlen(driver) >= sizeof r.driverKey) return;
    std::strcpy(r.driverKey, driver);
    // Description and version are optional: a failed read leaves the text empty and the record is
    // still kept.
    ReadText(driverKey, nullptr, "DriverDesc", r.description, sizeof r.description);
    ReadText(driverKey, nullptr, "DriverVersion", r.driverVersion, sizeof r.driverVersion);
    if (!ReadText(driverKey, nullptr, "NetCfgInstanceId", r.netCfgInstanceId, sizeof r.netCfgInstanceId) ||
        !ReadText(driverKey, "Linkage", "Export", r.exportPath, sizeof r.exportPath))
      return;
    ++list->count;
  });
  return list->count;
}
