// Version information of files (GetFileVersionInfoSizeA,
// GetFileVersionInfoA, VerQueryValueA).
//
// A Linux binary carries no version resource; a program declares its own
// once at start-up (win32::SetProgramVersionResource), and the calls answer
// it for the program's file (the path GetModuleFileNameA gives for the
// program). Any other file has no version information
// (ERROR_RESOURCE_TYPE_NOT_FOUND), as a file without a resource on Windows.
//
// VerQueryValueA knows "\" (the VS_FIXEDFILEINFO) and
// "\StringFileInfo\<language and code page>\<name>" (a NUL-terminated text;
// the length counts the NUL), compared without regard to case.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/base/win_types.h"

inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8);

// The size of the file's version block; 0 without one. *handle is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
// Copies the block (at most size bytes); FALSE without one.
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);
// Points into the block; FALSE when the value is not there.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA

namespace win32 {

struct VersionResource {
  // File and product versions as Windows packs them: major << 16 | minor,
  // build << 16 | revision.
  DWORD fileVersionMS = 0, fileVersionLS = 0;
  DWORD productVersionMS = 0, productVersionLS = 0;
  // "040904E4\ProductVersion" and the like, with their texts.
  std::vector<std::pair<std::string, std::string>> strings;
};

// The program's version resource; a second call replaces it.
void SetProgramVersionResource(const VersionResource& resource);
// No version resource for the program any more.
void ClearProgramVersionResource();

}  // namespace win32
