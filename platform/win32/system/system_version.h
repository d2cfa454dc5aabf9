// GetVersionExA: the version of the system the machine runs.
//
// The machine's host writes it at machine start under HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion" as the REG_SZ value
// "CurrentVersion" ("major.minor", e.g. "5.1", "4.10"); when the value is
// absent or is not of that form the call reports 5.1. The platform id
// follows the version: 4.x with x other than 0 is the 9x family
// (VER_PLATFORM_WIN32_WINDOWS), every other version the NT family (4.0 being
// NT 4.0). The build number and the service-pack text are not reported
// (0 and empty).
#pragma once

#include <cstddef>

#include "platform/win32/base/win_types.h"

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(offsetof(OSVERSIONINFOA, dwMajorVersion) == 4);
static_assert(offsetof(OSVERSIONINFOA, dwMinorVersion) == 8);
static_assert(offsetof(OSVERSIONINFOA, dwPlatformId) == 16);
static_assert(offsetof(OSVERSIONINFOA, szCSDVersion) == 20);
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// FALSE (ERROR_INSUFFICIENT_BUFFER) unless dwOSVersionInfoSize is 148.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
#define GetVersionEx GetVersionExA

namespace win32 {

inline constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr char kCurrentVersionValue[] = "CurrentVersion";
inline constexpr DWORD kDefaultMajorVersion = 5;
inline constexpr DWORD kDefaultMinorVersion = 1;

}  // namespace win32
