// DeviceRemoved: the adapter's presence in the system's adapter list; see
// tamsostat.h.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/iphelper/ip_helper.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/system_version.h"
#include "presence/tamsostat.h"

namespace {

constexpr int kPresent = 0;
constexpr int kRemoved = 1;
constexpr size_t kTextSize = 260;
constexpr char kOptionsKey[] = "SOFTWARE\\Orvane\\OrvaneWireless\\";
constexpr char kDeviceDescValue[] = "DeviceDesc";

enum class Field { kName, kDescription };

// kPresent when an adapter of the system's list has `text` as its name or
// description (without regard to case); kRemoved otherwise and on any
// failure to read the list.
int FindInAdapterList(const char* text, Field field) {
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return kRemoved;
  auto* list = static_cast<IP_ADAPTER_INFO*>(std::calloc(1, size));
  if (list == nullptr) return kRemoved;
  int answer = kRemoved;
  if (GetAdaptersInfo(list, &size) == ERROR_SUCCESS) {
    for (const IP_ADAPTER_INFO* entry = list; entry != nullptr; entry = entry->Next) {
      const char* candidate = field == Field::kName ? entry->AdapterName : entry->Description;
      if (strcasecmp(candidate, text) == 0) {
        answer = kPresent;
        break;
      }
    }
  }
  std::free(list);
  return answer;
}

}  // namespace

extern "C" int DeviceRemoved(const char* adapterName) {
  // The caller's text, at most 259 characters.
  char name[kTextSize] = {};
  if (adapterName != nullptr) std::strncpy(name, adapterName, sizeof name - 1);

  OSVERSIONINFOA version;
  std::memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);

  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) return FindInAdapterList(name, Field::kName);
  if (version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return kRemoved;

  // The 9x family names its adapters by their driver instance, which the
  // adapter list does not carry: the stored description decides.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kRemoved;
  char description[kTextSize] = {};
  DWORD size = sizeof description - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, kDeviceDescValue, nullptr, &type, reinterpret_cast<BYTE*>(description), &size) !=
      ERROR_SUCCESS)
    description[0] = '\0';
  description[sizeof description - 1] = '\0';
  RegCloseKey(key);
  return FindInAdapterList(description, Field::kDescription);
}
