// File look-ups over POSIX stat and directory reads; see files.h.
#include "platform/win32/files/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/files/drives.h"
#include "platform/win32/files/short_names.h"

namespace {

// One FindFirstFile search: the matching entries, handed out in order.
struct FindSearch {
  std::string folder;
  // Collected in full by FindFirstFileA, so files created later in the folder do not show up in a
  // running search.
  std::vector<std::string> names;
  // Index of the name to hand out next; equal to names.size() when the search is used up.
  size_t next = 0;
};

// Attributes and size are read when the entry is handed out. If the file has gone since the
// listing, they stay zero and the name is still filled in.
void FillFindData(const std::string& folder, const std::string& name, WIN32_FIND_DATAA* data) {
  std::memset(data, 0, sizeof *data);
  struct stat st {};
  const std::string full = folder + "/" + name;
  if (stat(full.c_str(), &st) == 0) {
    data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (access(full.c_str(), W_OK) != 0 && !S_ISDIR(st.st_mode)) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // A size of 5 GiB is split into high 1 and low 1073741824.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  // At most 259 characters are copied over zeroed memory, so a longer name is cut but still ends
  // in NUL.
  std::strncpy(data->cFileName, name.c_str(), MAX_PATH - 1);
  // A name that already fits the short form gets no alternate name, which also saves reading the
  // folder's short names.
  if (!win32::FitsShortName(name) && name != "." && name != "..") {
    for (const win32::ShortNameEntry& entry : win32::FolderShortNames(folder))
      if (entry.longName == name) std::strncpy(data->cAlternateFileName, entry.shortName.c_str(), 13);
  }
}

}  // namespace

namespace win32 {

// Drive paths go to the machine root and come back empty when refused. Other paths only have their
// backslashes turned into slashes.
std::string LocalPath(const std::string& path) {
  if (IsDrivePath(path)) return DrivePath(path);
  std::string local = path;
  for (char& c : local)
    if (c == '\\') c = '/';
  return local;
}

// "aab" against "*ab": the star first takes nothing and 'a' matches, then 'b' fails on the second
// 'a'. The star takes one character more, matching restarts at index 1, and "ab" fits.
bool MatchesWildcard(const std::string& name, const std::string& pattern) {
  // Iterative match with one back-track point for the last '*'.
  size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' ||
        std::tolower(static_cast<unsigned char>(pattern[p])) ==
            std::tolower(static_cast<unsigned char>(name[n])))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so the match holds only if nothing but stars was left in the
  // pattern.
  return p == pattern.size();
}

}  // namespace win32

DWORD GetFileAttributesA(LPCSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string local = win32::LocalPath(path);
  struct stat st {};
  if (stat(local.c_str(), &st) != 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // access asks whether this process may write, so the result depends on the user it runs as and
  // not on the mode bits alone.
  if (!S_ISDIR(st.st_mode) && access(local.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (pattern == nullptr || data == nullptr || *pattern == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string local = win32::LocalPath(pattern);
  if (local.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const size_t slash = local.rfind('/');
  auto search = std::make_unique<FindSearch>();
  search->folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : local.substr(0, slash));
  const std::string last = slash == std::string::npos ? local : local.substr(slash + 1);
  DIR* dir = opendir(search->folder.c_str());
  if (dir == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The two dot entries are returned only when asked for by exact name, so "*" does not list
    // them.
    if (name == "." || name == "..") {
      if (name == last) search->names.push_back(name);
      continue;
    }
    if (win32::MatchesWildcard(name, last)) search->names.push_back(name);
  }
  closedir(dir);
  if (search->names.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  FillFindData(search->folder, search->names[search->next++], data);
  // The handle is the search object itself and not an entry of the handle table. The caller owns
  // it until FindClose deletes it.
  return static_cast<HANDLE>(search.release());
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  if (find == nullptr || find == INVALID_HANDLE_VALUE || data == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The cast is unchecked, so the handle must come from FindFirstFileA and must not have been
  // closed.
  auto* search = static_cast<FindSearch*>(find);
  if (search->next >= search->names.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  FillFindData(search->folder, search->names[search->next++], data);
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (find == nullptr || find == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<FindSearch*>(find);
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char path[4096];
  if (getcwd(path, sizeof path) == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(std::strlen(path));
  // For "/tmp" a size of 4 returns 5 and writes nothing, while a size of 5 returns 4. A result
  // below the given size therefore means success, except for 0, which is an error.
  if (buffer == nullptr || size < length + 1) return length + 1;
  std::memcpy(buffer, path, length + 1);
  return length;
}
