// Tamsoview's version resource; see program_version.h.
#include "utility/support/program_version.h"

#include <vector>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/resources/version_info.h"

// Declares the program's version resource, and reads the product version back from the running
// program's file in the form shown to the user. ProgramProductVersion fetches the version block
// and passes its text through ShownProductVersion.
void RegisterProgramVersion() {
  win32::VersionResource resource;
  // MAKELONG takes the low word first: (0, 1) stands for 1.0 and (5, 0) for 0.5, together 1.0.0.5.
  resource.fileVersionMS = resource.productVersionMS = MAKELONG(0, 1);
  resource.fileVersionLS = resource.productVersionLS = MAKELONG(5, 0);
  resource.strings = {{"040904E4\\ProductVersion", kProgramProductVersion},
                      {"040904E4\\FileVersion", kProgramProductVersion}};
  win32::SetProgramVersionResource(resource);
}

std::string ShownProductVersion(const char* productVersion) {
  std::string shown;
  // A null text ends the loop at once and gives an empty result.
  for (const char* p = productVersion; p != nullptr && *p != '\0'; ++p) {
    if (*p == ' ') continue;
    shown += *p == ',' ? '.' : *p;
  }
  return shown;
}

std::string ProgramProductVersion() {
  char path[MAX_PATH] = {};
  if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return {};
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  void* value = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoA(path, handle, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\ProductVersion", &value, &length))
    return {};
  // The value points into the block, so the text is copied out before the block is freed.
  return ShownProductVersion(static_cast<const char*>(value));
}
