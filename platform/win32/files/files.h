// File look-ups of the Win32 calls: GetFileAttributes, FindFirstFile /
// FindNextFile / FindClose, GetCurrentDirectory.
//
// Paths may use '\' or '/' as separators; a relative path is taken relative
// to the current directory, as on Windows. FindFirstFile accepts the
// wildcards '*' and '?' in the last path element and matches names without
// regard to ASCII case, as Windows file names do.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32/base/win_types.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44);
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

DWORD GetFileAttributesA(LPCSTR path);
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);
// With a buffer too small (or none) returns the size needed including the
// NUL; otherwise the length written without it.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

#define GetFileAttributes GetFileAttributesA
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA
#define GetCurrentDirectory GetCurrentDirectoryA
typedef WIN32_FIND_DATAA WIN32_FIND_DATA;

namespace win32 {

// The local path of a Win32 path: a drive path inside the machine root
// (drives.h; empty when it has none), any other path with its separators
// turned to '/'.
std::string LocalPath(const std::string& path);

// Whether a name matches a pattern of '*' and '?' without regard to ASCII case.
bool MatchesWildcard(const std::string& name, const std::string& pattern);

}  // namespace win32
