// The temporary folder of the machine; see temp_folder.h.
#include "platform/win32/files/temp_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win32/files/drives.h"

// Creates the temporary folder under the machine root and reports its Win32 path. The folder is
// made even when the caller only asks for the size, which is 17 for these 16 characters and the
// NUL.
DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  static constexpr char kTemp[] = "C:\\WINDOWS\\TEMP\\";
  const std::string windows = win32::DrivePath("C:\\WINDOWS\\");
  const std::string local = win32::DrivePath(kTemp);
  if (local.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  const std::string drive = win32::DrivePath("C:\\");
  // mkdir makes one level at a time, so parents come first; a level already there is accepted.
  for (const std::string& folder : {drive, windows, local}) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
  }
  const DWORD length = sizeof kTemp - 1;
  if (buffer == nullptr || size < length + 1) return length + 1;
  std::memcpy(buffer, kTemp, length + 1);
  return length;
}
