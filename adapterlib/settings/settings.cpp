// The program folder and the settings reader.
#include "adapterlib/settings/settings.h"

#include <cstring>

#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"

namespace tamsolib {

// Keeps the trailing separator: "C:\Apps\Tool\run.exe" gives "C:\Apps\Tool\". A failed call
// returns 0 characters and so an empty string.
std::string GetProgramDirectory() {
  char path[513] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, 512);
  std::string text(path, n > 512 ? 512 : n);
  const size_t last = text.find_last_of("\\/");
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

namespace {

// `*length` is written only on success. A value too big for `capacity` counts as a failure, like a
// missing one, and the search goes on.
bool ReadFrom(HKEY root, const std::string& subkey, const char* valueName, char* out, DWORD capacity,
              DWORD* length) {
  out[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = capacity, type = 0;
  const LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  // A text stored without its NUL is terminated where there is room.
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && size < capacity) out[size] = 0;
  *length = size;
  return true;
}

}  // namespace

// Tries the user's hive before the machine's, and within each the folder's own subkey before the
// common one. A common user value therefore wins over a machine value set for this folder. Not
// found gives an empty text and length 0.
void ReadSetting(const char* subkey, const char* valueName, char* out, DWORD* length) {
  if (!subkey || !out || !length || *length == 0) return;
  const DWORD capacity = *length;
  const bool library = std::strcmp(subkey, "Software\\VuZAzi") == 0;
  std::string folderKey;
  if (library) {
    std::string folder = GetProgramDirectory();
    // Without the trailing separator the last one stands before the folder's name, so
    // "C:\Apps\Tool\" yields "Tool". If none is left, npos + 1 wraps to 0 and the whole text is
    // used.
    if (!folder.empty()) folder.pop_back();
    folderKey = std::string(subkey) + "\\" + folder.substr(folder.find_last_of("\\/") + 1);
  }
  if (library && ReadFrom(HKEY_CURRENT_USER, folderKey, valueName, out, capacity, length)) return;
  if (ReadFrom(HKEY_CURRENT_USER, subkey, valueName, out, capacity, length)) return;
  if (library && ReadFrom(HKEY_LOCAL_MACHINE, folderKey, valueName, out, capacity, length)) return;
  if (ReadFrom(HKEY_LOCAL_MACHINE, subkey, valueName, out, capacity, length)) return;
  out[0] = 0;
  *length = 0;
}

}  // namespace tamsolib
