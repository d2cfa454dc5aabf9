// Options in the registry; see utility_options.h.
#include "utility/shell/app/utility_options.h"

#include <cstring>

#include "platform/win32/registry/registry.h"
#include "platform/win32/base/win_types.h"

namespace {

// Reads the program's options from the registry and fills in missing ones with their defaults. The
// functions open and close their own key, and report a failure as a default, false or an empty
// string instead of an error.
constexpr DWORD kPcmciaDisabledStart = 4;

// A value of another type or size counts as missing. The caller may use *value only after a true
// result.
bool ReadDword(HKEY key, const char* name, DWORD* value) {
  DWORD type = 0, size = sizeof *value;
  return RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof *value;
}

void WriteDword(HKEY key, const char* name, DWORD value) {
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

UtilityOptions LoadUtilityOptions() {
  UtilityOptions options;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &key, &disposition) != ERROR_SUCCESS)
    return options;
  // The values written here match the defaults in UtilityOptions, so options needs no change on
  // this path.
  if (disposition == REG_CREATED_NEW_KEY) {
    WriteDword(key, kOptionSystray, 1);
    WriteDword(key, kOptionAuto, 1);
    WriteDword(key, kOptionShowAll, 0);
  } else {
    DWORD value = 0;
    // "showall" and "auto" must be exactly 1 to count as on, while any nonzero "systray" shows the
    // icon. A stored 2 therefore shows the icon but turns automatic connection off.
    options.showAll = ReadDword(key, kOptionShowAll, &value) && value == 1;
    if (!ReadDword(key, kOptionSystray, &value)) WriteDword(key, kOptionSystray, 1);
    else options.showTrayIcon = value != 0;
    if (!ReadDword(key, kOptionAuto, &value)) WriteDword(key, kOptionAuto, 1);
    else options.autoConnect = value == 1;
  }
  RegCloseKey(key);
  return options;
}

bool PcmciaServiceDisabled() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPcmciaServiceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD start = 0;
  const bool disabled = ReadDword(key, kPcmciaStartValue, &start) && start == kPcmciaDisabledStart;
  RegCloseKey(key);
  return disabled;
}

std::string PreferencesLibraryName() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char name[MAX_PATH] = {};
  DWORD type = 0, size = sizeof name - 1;  // always leaves room for the terminator
  const bool read = RegQueryValueEx(key, kOptionPreferencesLibrary, nullptr, &type, reinterpret_cast<BYTE*>(name),
                                    &size) == ERROR_SUCCESS && type == REG_SZ;
  RegCloseKey(key);
  // The stored size may or may not include a terminator, so the name ends at the first zero byte;
  // the last byte of the buffer is always zero.
  return read ? std::string(name, strnlen(name, sizeof name)) : std::string();
}
