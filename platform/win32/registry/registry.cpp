// The Win32 registry calls over the registry store: the process's table of
// open key handles, the parsing of key paths, the two views of
// HKLM\Software, and the buffer rules of the query and enumeration calls
// (ERROR_MORE_DATA with the size needed, nothing added to the stored bytes).
#include "platform/win32/registry/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win32/registry/registry_store.h"

namespace store = win32::registry_store;

namespace {

// Longest key name component Windows accepts.
constexpr size_t kMaxKeyNameLength = 255;
// Where KEY_WOW64_32KEY looks for HKLM\Software.
constexpr const char* kSoftwareKey = "software";
constexpr const char* kWow64Node = "Wow6432Node";
// The machine keeps one control set; HKLM\SYSTEM\ControlSet001 names it, as
// CurrentControlSet links to ControlSet001 on a freshly installed system.
constexpr const char* kSystemKey = "system";
constexpr const char* kFirstControlSet = "controlset001";
constexpr const char* kCurrentControlSet = "CurrentControlSet";
// The 9x family's device tree is HKLM\Enum; the machine keeps its one tree
// under the control set, where the NT family has it.
constexpr const char* kEnumKey9x = "enum";
// Handle values handed out for opened keys (below the predefined range).
constexpr uintptr_t kFirstHandle = 0x1000;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
  std::mutex Lock;
  std::unordered_map<uintptr_t, store::KeyId> Open;
  uintptr_t Next = kFirstHandle;
};

HandleTable& Handles() {
  static HandleTable* t = new HandleTable;
  return *t;
}

LONG Resolve(HKEY hKey, store::KeyId& out) {
  if (hKey == HKEY_LOCAL_MACHINE) {
    out = store::kLocalMachineKey;
    return ERROR_SUCCESS;
  }
  if (hKey == HKEY_CURRENT_USER) {
    out = store::kCurrentUserKey;
    return ERROR_SUCCESS;
  }
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> guard(t.Lock);
  auto it = t.Open.find(reinterpret_cast<uintptr_t>(hKey));
  if (it == t.Open.end()) return ERROR_INVALID_HANDLE;
  out = it->second;
  return ERROR_SUCCESS;
}

HKEY NewHandle(store::KeyId key) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> guard(t.Lock);
  uintptr_t h = t.Next;
  t.Next += kHandleStep;
  t.Open.emplace(h, key);
  return reinterpret_cast<HKEY>(h);
}

// "a\b\c" into its components. A trailing backslash is accepted; a leading
// one or an empty component in the middle is a bad path.
LONG ParsePath(LPCSTR subKey, std::vector<std::string>& out) {
  out.clear();
  if (subKey == nullptr || *subKey == '\0') return ERROR_SUCCESS;
  std::string_view rest(subKey);
  if (rest.back() == '\\') rest.remove_suffix(1);
  while (true) {
    size_t cut = rest.find('\\');
    std::string_view part = rest.substr(0, cut);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    out.emplace_back(part);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return ERROR_SUCCESS;
}

// The links and views of HKLM: SYSTEM\ControlSet001 and (the 9x family's
// name) Enum lead into the one control set; the 32-bit view of
// HKLM\Software lives in HKLM\Software\Wow6432Node.
void ApplyView(HKEY base, REGSAM sam, std::vector<std::string>& path) {
  if (base == HKEY_LOCAL_MACHINE && path.size() > 1 && store::FoldName(path[0]) == kSystemKey &&
      store::FoldName(path[1]) == kFirstControlSet)
    path[1] = kCurrentControlSet;
  if (base == HKEY_LOCAL_MACHINE && !path.empty() && store::FoldName(path[0]) == kEnumKey9x)
    path.insert(path.begin(), {"SYSTEM", kCurrentControlSet});
  if (base != HKEY_LOCAL_MACHINE || (sam & KEY_WOW64_32KEY) == 0 || path.empty()) return;
  if (store::FoldName(path[0]) != kSoftwareKey) return;
  if (path.size() > 1 && store::FoldName(path[1]) == store::FoldName(kWow64Node)) return;
  path.insert(path.begin() + 1, kWow64Node);
}

// Copies `name` and its NUL into a buffer of *cch characters.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD cch) {
  if (buffer == nullptr || cch == nullptr) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The data rules of RegQueryValueEx and RegEnumValue: the size alone when
// no buffer is given, ERROR_MORE_DATA with the size when it does not fit
// (the buffer untouched), else the stored bytes exactly.
LONG CopyData(const store::Value& value, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  if (type != nullptr) *type = value.Type;
  DWORD size = static_cast<DWORD>(value.Data.size());
  if (cbData == nullptr) return ERROR_SUCCESS;
  if (data != nullptr) {
    if (size > *cbData) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    if (size > 0) std::memcpy(data, value.Data.data(), size);
  }
  *cbData = size;
  return ERROR_SUCCESS;
}

std::string_view ValueName(LPCSTR name) { return name == nullptr ? std::string_view() : name; }

}  // namespace

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  store::KeyId base = 0, key = 0;
  LONG r = Resolve(hKey, base);
  std::vector<std::string> path;
  if (r == ERROR_SUCCESS) r = ParsePath(lpSubKey, path);
  ApplyView(hKey, samDesired, path);
  if (r == ERROR_SUCCESS) r = store::OpenKey(base, path, key);
  if (r != ERROR_SUCCESS) return r;
  *phkResult = NewHandle(key);
  return ERROR_SUCCESS;
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  store::KeyId base = 0, key = 0;
  LONG r = Resolve(hKey, base);
  std::vector<std::string> path;
  if (r == ERROR_SUCCESS) r = ParsePath(lpSubKey, path);
  ApplyView(hKey, samDesired, path);
  bool created = false;
  if (r == ERROR_SUCCESS) r = store::CreateKey(base, path, key, created);
  if (r != ERROR_SUCCESS) return r;
  *phkResult = NewHandle(key);
  if (lpdwDisposition != nullptr)
    *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> guard(t.Lock);
  return t.Open.erase(reinterpret_cast<uintptr_t>(hKey)) > 0 ? ERROR_SUCCESS
                                                             : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY hKey) {
  // Every call has already committed its own transaction.
  store::KeyId key = 0;
  return Resolve(hKey, key);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  store::KeyId key = 0;
  LONG r = Resolve(hKey, key);
  store::Value value;
  if (r == ERROR_SUCCESS) r = store::QueryValue(key, ValueName(lpValueName), value);
  if (r != ERROR_SUCCESS) return r;
  return CopyData(value, lpType, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  if (lpData == nullptr && cbData > 0) return ERROR_INVALID_PARAMETER;
  store::KeyId key = 0;
  LONG r = Resolve(hKey, key);
  if (r != ERROR_SUCCESS) return r;
  return store::SetValue(key, ValueName(lpValueName), dwType,
                         std::span<const BYTE>(lpData, lpData ? cbData : 0));
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  store::KeyId key = 0;
  LONG r = Resolve(hKey, key);
  if (r != ERROR_SUCCESS) return r;
  return store::DeleteValue(key, ValueName(lpValueName));
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (lpSubKey == nullptr || *lpSubKey == '\0') return ERROR_INVALID_PARAMETER;
  store::KeyId base = 0;
  LONG r = Resolve(hKey, base);
  std::vector<std::string> path;
  if (r == ERROR_SUCCESS) r = ParsePath(lpSubKey, path);
  if (r != ERROR_SUCCESS) return r;
  return store::DeleteKey(base, path);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD,
                   LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  store::KeyId key = 0;
  LONG r = Resolve(hKey, key);
  std::string name;
  if (r == ERROR_SUCCESS) r = store::EnumKey(key, dwIndex, name);
  if (r == ERROR_SUCCESS) r = CopyName(name, lpName, lpcchName);
  if (r != ERROR_SUCCESS) return r;
  // Keys carry no class; the last-write time is not kept.
  if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) *lpClass = '\0';
  if (lpcchClass != nullptr) *lpcchClass = 0;
  if (lpftLastWriteTime != nullptr) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  store::KeyId key = 0;
  LONG r = Resolve(hKey, key);
  std::string name;
  store::Value value;
  if (r == ERROR_SUCCESS) r = store::EnumValue(key, dwIndex, name, value);
  if (r == ERROR_SUCCESS) r = CopyName(name, lpValueName, lpcchValueName);
  if (r != ERROR_SUCCESS) return r;
  return CopyData(value, lpType, lpData, lpcbData);
}

namespace win32 {

void SetRegistryDatabase(const std::string& path) { registry_store::SetDatabasePath(path); }

void SetRegistryMachineRoot(const std::string& root) {
  // Create the folders of the root that are missing, owner-only.
  for (size_t cut = root.find('/', 1);; cut = root.find('/', cut + 1)) {
    std::string prefix = root.substr(0, cut);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) break;
    if (cut == std::string::npos) break;
  }
  SetRegistryDatabase(root + "/" + registry_store::kDatabaseFileName);
}

std::string RegistryDatabasePath() { return registry_store::DatabasePath(); }

}  // namespace win32
