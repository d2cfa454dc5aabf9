// Drive paths inside the machine root; see drives.h.
#include "platform/win32/files/drives.h"

#include <cctype>
#include <cstring>

#include "platform/win32/files/short_names.h"

namespace win32 {

// Cuts the file name off the database path: "/srv/m/reg.db" gives "/srv/m" and "/reg.db" gives
// "/". A path without a slash counts as no root.
std::string MachineRootFolder() {
  const std::string database = RegistryDatabasePath();
  const size_t slash = database.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : database.substr(0, slash);
}

bool IsDrivePath(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

std::string DrivePath(const std::string& path) {
  if (!IsDrivePath(path)) return "";
  const std::string root = MachineRootFolder();
  if (root.empty()) return "";
  std::string local = root + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
  size_t start = 3;
  bool trailingSeparator = false;
  // The bound includes path.size() so that a final separator yields one empty element: "C:\INF\"
  // has size 7, and the pass at start 7 sets trailingSeparator.
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    const std::string element = path.substr(start, end - start);
    trailingSeparator = element.empty() && end == path.size();
    if (element == "." || element == "..") return "";
    if (!element.empty()) {
      // Looks in the folder resolved so far, so elements must be handled left to right.
      const std::string found = ResolveFolderEntry(local, element);
      local += "/" + (found.empty() ? element : found);
    }
    start = end + 1;
  }
  if (trailingSeparator) local += "/";
  return local;
}

}  // namespace win32

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  static constexpr char kWindows[] = "C:\\WINDOWS";
  const UINT length = sizeof kWindows - 1;
  // The name has 10 characters, so a size of 10 writes nothing and returns 11.
  if (buffer == nullptr || size < length + 1) return length + 1;
  std::memcpy(buffer, kWindows, length + 1);
  return length;
}
