// Version information of the program's file; see version_info.h.
//
// The block: the VS_FIXEDFILEINFO, then each string as "<key>\0<text>\0",
// then an empty key.
#include "platform/win32/resources/version_info.h"

#include <strings.h>

#include <algorithm>

#include <cstring>
#include <mutex>

#include "platform/win32/processes/library_loader.h"

namespace {

// Keeps the program's version information as one flat byte block behind a lock. Setting it builds
// the new block first and takes the lock just to swap it in. The size and copy calls each fetch
// their own snapshot, so a replacement between the two can change the size. The value lookup uses
// no shared state: it walks the caller's copy and returns pointers into it, so that buffer must
// outlive them.
std::mutex g_lock;
// A block that was set has at least 53 bytes, the fixed 52 and the closing empty key, so it is
// never mistaken for none.
std::vector<BYTE> g_block;  // empty: no resource

std::vector<BYTE> BlockOf(LPCSTR fileName) {
  char program[4096] = {};
  // The path must match byte for byte; another spelling of the same file finds nothing.
  if (fileName == nullptr || GetModuleFileNameA(nullptr, program, sizeof program) == 0 ||
      std::strcmp(fileName, program) != 0) {
    return {};
  }
  std::lock_guard<std::mutex> hold(g_lock);
  return g_block;
}

}  // namespace

namespace win32 {

void SetProgramVersionResource(const VersionResource& resource) {
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  fixed.dwFileVersionMS = resource.fileVersionMS;
  fixed.dwFileVersionLS = resource.fileVersionLS;
  fixed.dwProductVersionMS = resource.productVersionMS;
  fixed.dwProductVersionLS = resource.productVersionLS;
  fixed.dwFileOS = 0x00040004;  // VOS_NT_WINDOWS32
  fixed.dwFileType = 1;         // VFT_APP
  std::vector<BYTE> block(sizeof fixed);
  std::memcpy(block.data(), &fixed, sizeof fixed);
  for (const auto& [key, text] : resource.strings) {
    block.insert(block.end(), key.begin(), key.end());
    block.push_back(0);
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
  }
  block.push_back(0);
  std::lock_guard<std::mutex> hold(g_lock);
  g_block = std::move(block);
}

void ClearProgramVersionResource() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_block.clear();
}

}  // namespace win32

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  const std::vector<BYTE> block = BlockOf(fileName);
  if (block.empty()) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD size, LPVOID data) {
  const std::vector<BYTE> block = BlockOf(fileName);
  if (block.empty() || data == nullptr) {
    SetLastError(block.empty() ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A short buffer still gets the leading bytes before the call fails: size 52 receives the fixed
  // part and FALSE.
  std::memcpy(data, block.data(), std::min<size_t>(size, block.size()));
  if (size < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  if (block == nullptr || subBlock == nullptr || buffer == nullptr) return FALSE;
  const BYTE* base = static_cast<const BYTE*>(block);
  if (std::strcmp(subBlock, "\\") == 0) {
    *buffer = const_cast<BYTE*>(base);
    if (length != nullptr) *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  static const char kStrings[] = "\\StringFileInfo\\";
  if (strncasecmp(subBlock, kStrings, sizeof kStrings - 1) != 0) return FALSE;
  const char* wanted = subBlock + sizeof kStrings - 1;
  // No block size is passed in, so the walk relies on the closing empty key to stop; the block
  // must be a complete copy.
  const char* p = reinterpret_cast<const char*>(base + sizeof(VS_FIXEDFILEINFO));
  while (*p != '\0') {
    const char* text = p + std::strlen(p) + 1;
    if (strcasecmp(p, wanted) == 0) {
      *buffer = const_cast<char*>(text);
      if (length != nullptr) *length = static_cast<UINT>(std::strlen(text) + 1);
      return TRUE;
    }
    p = text + std::strlen(text) + 1;
  }
  return FALSE;
}
