// Host options; see host_options.h.
#include "utility/support/host_options.h"

#include "platform/win32/registry/registry.h"
#include "utility/shell/app/utility_options.h"

// Reads one text option of the current user from the registry; a missing key, a failed query,
// another type or an empty text leads to the fallback.
std::string HostOption(const char* name, const char* fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  char buffer[256] = {};
  // Leaves the last zero byte in place as terminator; a value that does not fit fails the query.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ || buffer[0] == '\0') return fallback;
  return buffer;
}
