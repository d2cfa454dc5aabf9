// The system version from the machine's registry; see system_version.h.
#include "platform/win32/system/system_version.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

struct Version {
  DWORD major;
  DWORD minor;
};

// "major.minor", each part one to four decimal digits.
std::optional<Version> ParseVersion(const std::string& text) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string major = text.substr(0, dot), minor = text.substr(dot + 1);
  for (const std::string* part : {&major, &minor}) {
    // The digit check keeps signs, spaces and a second dot ("5.1.2") out, and with at most four
    // digits std::stoul can neither throw nor overflow a DWORD.
    if (part->empty() || part->size() > 4 || part->find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
  }
  return Version{static_cast<DWORD>(std::stoul(major)), static_cast<DWORD>(std::stoul(minor))};
}

std::optional<Version> MachineVersion() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  char data[32] = {};
  // One byte less than the buffer, so that the zero in its last byte is never offered for writing.
  DWORD type = 0, size = sizeof data - 1;
  const LONG result =
      RegQueryValueExA(key, win32::kCurrentVersionValue, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  // Closed before the result is looked at, so that no return below leaves the key open.
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  // The stored text may or may not carry its NUL.
  return ParseVersion(std::string(data, strnlen(data, size)));
}

}  // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // The caller sets the size before the call; a refused record is left unwritten.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The default replaces the version as a whole; a stored major is never paired with the default
  // minor.
  const Version version =
      MachineVersion().value_or(Version{win32::kDefaultMajorVersion, win32::kDefaultMinorVersion});
  // Clears everything behind the size field, so the build number and the service-pack text come
  // back as 0 and empty whatever the caller's record held.
  std::memset(reinterpret_cast<char*>(info) + sizeof info->dwOSVersionInfoSize, 0,
              sizeof(OSVERSIONINFOA) - sizeof info->dwOSVersionInfoSize);
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwPlatformId =
      version.major == 4 && version.minor != 0 ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
  return TRUE;
}
