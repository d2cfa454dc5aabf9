// Module loading from the program folder only; see library_loader.h.
#include "platform/win32/processes/library_loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Implements the Windows module calls on the dynamic linker, with the pointer from dlopen serving
// directly as the HMODULE that dlsym, dlinfo and dlclose take back. LoadLibraryA and
// GetModuleHandleA turn a bare name into a path through ResolveModulePath, which looks only in
// ProgramFolder. That folder is the executable's unless an override is set, and the mutex guards
// the override. Most failures are reported through SetLastError and a null or zero result.
std::mutex g_folderMutex;
std::string g_folderOverride;

std::string ExecutableFolder() {
  char path[4096];
  // readlink adds no NUL, so one byte is kept back for it. For "/opt/app/prog" the result is
  // "/opt/app".
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  std::string full(path);
  return full.substr(0, full.rfind('/'));
}

// ".." is refused anywhere in the name, so "a..b.dll" fails as well; the colon rules out drive
// forms such as "C:x.dll".
bool IsBareFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\") == std::string::npos &&
         name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

namespace win32 {

std::string ProgramFolder() {
  std::lock_guard lock(g_folderMutex);
  return g_folderOverride.empty() ? ExecutableFolder() : g_folderOverride;
}

void SetProgramFolder(const std::string& folder) {
  std::lock_guard lock(g_folderMutex);
  g_folderOverride = folder;
}

// An exact match wins without reading the folder. If several names differ only in case, the first
// one readdir delivers is taken, and that order is not defined.
std::string ResolveModulePath(const std::string& fileName) {
  if (!IsBareFileName(fileName)) return {};
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  const std::string exact = folder + "/" + fileName;
  if (IsRegularFile(exact)) return exact;
  std::string found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, fileName.c_str()) == 0 &&
          IsRegularFile(folder + "/" + entry->d_name)) {
        found = folder + "/" + entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return found;
}

}  // namespace win32

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr || !IsBareFileName(fileName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const std::string path = win32::ResolveModulePath(fileName);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOW makes a module with unresolved symbols fail here rather than at a later call;
  // RTLD_LOCAL keeps its symbols from resolving those of modules loaded afterwards.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(handle);
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName == nullptr) {
    // The program itself: what it exports (linked with its exports) is
    // found through this handle, which is never freed.
    static void* const program = dlopen(nullptr, RTLD_NOW);
    return static_cast<HMODULE>(program);
  }
  const std::string path = IsBareFileName(moduleName) ? win32::ResolveModulePath(moduleName) : std::string();
  // RTLD_NOLOAD yields a handle only for a module already loaded, but still counts a reference,
  // which the dlclose below gives back.
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Like Windows, the handle adds no reference of its own.
  dlclose(handle);
  return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module == nullptr || procName == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* symbol = dlsym(module, procName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return dlclose(module) == 0 ? TRUE : FALSE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  std::string path;
  if (module == nullptr) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) path.assign(exe, static_cast<size_t>(n));
  } else {
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
      path = map->l_name;
  }
  if (path.empty() || buffer == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Truncates as Windows does: size - 1 characters and a NUL.
  const DWORD n = static_cast<DWORD>(std::min<size_t>(path.size(), size - 1));
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}
