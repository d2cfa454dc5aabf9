// The purge of the chip maker's INF files; see purge.h.
#include "tools/tamsopurge/purge.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/win32/files/drives.h"
#include "platform/win32/files/file_changes.h"
#include "platform/win32/files/files.h"
#include "tools/common/device_removal.h"
#include "tools/common/hardware_ids.h"

namespace tamsopurge {

namespace {

// Deletes the INF files that hold both a chip-family hardware ID and the maker's word, along with
// the PNF of the same base name. The folder walk lists the *.INF files of two folders below the
// Windows folder and hands each name to the single-file check, which reads the text, decides and
// deletes. A failed deletion is remembered for the final result while the remaining files are
// still handled.
constexpr const char* kMakerWord = "ZEPHRIX";

bool HasPathCharacters(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..";
}

// The file name with its extension replaced by .PNF.
std::string PnfName(const std::string& name) {
  // The last dot counts, so "a.b.INF" gives "a.b.PNF"; a name without a dot just gets the
  // extension appended.
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".PNF";
}

}  // namespace

bool PurgeInfFile(const std::string& folder, const std::string& name) {
  // Only a plain name of this folder: nothing a name says may lead out of it.
  if (HasPathCharacters(name)) return true;
  const std::string path = folder + name;
  // The C library opens the file by its local path, while DeleteFileA below is given the Win32
  // path.
  const std::string local = win32::LocalPath(path);
  if (local.empty()) return true;
  std::FILE* file = std::fopen(local.c_str(), "r");
  if (file == nullptr) return true;
  const std::string first = tools::HardwareIdPattern(tools::kChipVendorId, tools::kChipDefaultDeviceId);
  const std::string second = tools::HardwareIdPattern(tools::kChipVendorId, tools::kChipSecondDeviceId);
  bool family = false;
  bool maker = false;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    // The ID patterns and the maker's word are upper-case, so upper-casing the line makes the
    // search ignore case.
    for (char* c = line; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // The ID and the word may stand on different lines and in either order, hence two flags that
    // stay set until the whole file is read.
    if (!family && (std::strstr(line, first.c_str()) != nullptr || std::strstr(line, second.c_str()) != nullptr))
      family = true;
    if (std::strstr(line, kMakerWord) != nullptr) maker = true;
  }
  // Closed before the deletion, since Windows can refuse to delete a file that is still open.
  std::fclose(file);
  if (!family || !maker) return true;
  const bool deleted = DeleteFileA(path.c_str()) != FALSE;
  DeleteFileA((folder + PnfName(name)).c_str());  // a missing PNF is normal
  return deleted;
}

bool PurgeInfFiles() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof windows);
  bool purged = true;
  for (const char* sub : {"\\INF\\", "\\INF\\OTHER\\"}) {
    const std::string folder = std::string(windows) + sub;
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((folder + "*.INF").c_str(), &found);
    // A folder that is missing or holds no INF file is no failure: the result stays as it was and
    // the next folder follows.
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if (!PurgeInfFile(folder, found.cAlternateFileName[0] != '\0' ? found.cAlternateFileName : found.cFileName))
        purged = false;
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  return purged;
}

}  // namespace tamsopurge
