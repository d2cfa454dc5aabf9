// The device tree in the registry; see device_tree.h.
#include "platform/win32/setupapi/device_tree.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/win32/setupapi/network_cards.h"

namespace win32 {

namespace {

// Not owned: whoever installs a host has to clear it before the host is destroyed. Being atomic,
// the pointer can be read while another thread sets it, but that does not keep the host alive.
std::atomic<DeviceTreeHost*> g_host{nullptr};

// An open key closed at the end of its scope.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Meant for one Open or Create per object: a second one would overwrite the handle without
  // closing the first.
  bool Open(HKEY parent, const std::string& path, REGSAM access = KEY_READ) {
    return RegOpenKeyExA(parent, path.c_str(), 0, access, &h_) == ERROR_SUCCESS;
  }
  bool Create(HKEY parent, const std::string& path) {
    return RegCreateKeyA(parent, path.c_str(), &h_) == ERROR_SUCCESS;
  }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Collects the names before anything is done with them, so a caller can delete the subkeys without
// shifting the indexes of a running enumeration. Any error ends the list, not only the end of the
// keys.
std::vector<std::string> SubKeys(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    // Set anew in each round, because the call replaces the buffer size with the length of the
    // name, without its nul.
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

// The size includes the closing nul, so an empty text is stored as one byte.
bool SetText(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

// Each text is closed by a nul and the list by one more: {"a", "bc"} becomes a, nul, b, c, nul,
// nul, 6 bytes. An empty text inside the list would end it early when List reads it back.
bool SetList(HKEY key, const char* name, const std::vector<std::string>& list) {
  std::string data;
  for (const std::string& s : list) data += s + '\0';
  data += '\0';
  return RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

// Asks for the size first and then for the data. A missing value, an empty one and one that grew
// between the two calls all give "", and *type is written only on success.
std::string Raw(HKEY key, const char* name, DWORD* type = nullptr) {
  DWORD size = 0;
  DWORD t = 0;
  if (RegQueryValueExA(key, name, nullptr, &t, nullptr, &size) != ERROR_SUCCESS) return "";
  std::string data(size, '\0');
  if (RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return "";
  data.resize(size);
  if (type != nullptr) *type = t;
  return data;
}

// Cuts at the first nul, so a text reads the same whether or not it was stored with its
// terminator. The value's type is not checked.
std::string Text(HKEY key, const char* name) {
  std::string data = Raw(key, name);
  const size_t nul = data.find('\0');
  if (nul != std::string::npos) data.resize(nul);
  return data;
}

// The reverse of SetList. For the 6 bytes of {"a", "bc"} the items start at 0 and 2; at 5 the item
// is empty, which ends the list. Data without a closing nul still yields its last item.
std::vector<std::string> List(HKEY key, const char* name) {
  const std::string data = Raw(key, name);
  std::vector<std::string> list;
  size_t start = 0;
  while (start < data.size()) {
    const size_t nul = data.find('\0', start);
    const std::string item = data.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
    if (item.empty()) break;
    list.push_back(item);
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  return list;
}

// A missing value, or one that is not 4 bytes long, reads as 0 and cannot be told from a stored 0.
DWORD Number(HKEY key, const char* name) {
  const std::string data = Raw(key, name);
  DWORD value = 0;
  if (data.size() == sizeof value) std::memcpy(&value, data.data(), sizeof value);
  return value;
}

std::string EnumPath(const std::string& instanceId) { return std::string(kEnumKey) + "\\" + instanceId; }

}  // namespace

// Replaces the instance as a whole and does not merge. When a write fails halfway, the key stays
// with the values written so far and the result is false.
bool WriteDeviceInstance(const DeviceInstance& d) {
  if (d.instanceId.empty()) return false;
  // Clears an old Control subkey too, which would otherwise make a device written as not present
  // look present. The result is ignored, as a new instance has no key yet.
  DeleteKeyTree(HKEY_LOCAL_MACHINE, EnumPath(d.instanceId));
  Key key;
  if (!key.Create(HKEY_LOCAL_MACHINE, EnumPath(d.instanceId))) return false;
  bool ok = SetList(key.get(), "HardwareID", d.hardwareIds) && SetList(key.get(), "CompatibleIDs", d.compatibleIds) &&
            SetText(key.get(), "ClassGUID", d.classGuid) && SetText(key.get(), "Class", d.className) &&
            SetText(key.get(), "Driver", d.driver) && SetText(key.get(), "Service", d.service) &&
            SetText(key.get(), "DeviceDesc", d.description) && SetText(key.get(), "Mfg", d.manufacturer);
  // The Control subkey is itself the mark of a present device: ReadDeviceInstance sets present
  // when it can open it.
  if (ok && d.present) {
    Key control;
    ok = control.Create(key.get(), "Control") && SetNumber(control.get(), "StatusFlags", d.statusFlags) &&
         SetNumber(control.get(), "ProblemCode", d.problemCode);
  }
  return ok;
}

// Opens Control and does not create it, so a status written for a phantom fails instead of turning
// it into a present device.
bool WriteDeviceStatus(const std::string& instanceId, DWORD statusFlags, DWORD problemCode) {
  Key control;
  if (instanceId.empty() || !control.Open(HKEY_LOCAL_MACHINE, EnumPath(instanceId) + "\\Control", KEY_SET_VALUE))
    return false;
  return SetNumber(control.get(), "StatusFlags", statusFlags) && SetNumber(control.get(), "ProblemCode", problemCode);
}

// Empty only when the id is empty or its key cannot be opened; missing values come back as empty
// texts and lists.
std::optional<DeviceInstance> ReadDeviceInstance(const std::string& instanceId) {
  Key key;
  if (instanceId.empty() || !key.Open(HKEY_LOCAL_MACHINE, EnumPath(instanceId))) return std::nullopt;
  DeviceInstance d;
  d.instanceId = instanceId;
  d.hardwareIds = List(key.get(), "HardwareID");
  d.compatibleIds = List(key.get(), "CompatibleIDs");
  d.classGuid = Text(key.get(), "ClassGUID");
  d.className = Text(key.get(), "Class");
  d.driver = Text(key.get(), "Driver");
  d.service = Text(key.get(), "Service");
  d.description = Text(key.get(), "DeviceDesc");
  d.manufacturer = Text(key.get(), "Mfg");
  Key control;
  if (control.Open(key.get(), "Control")) {
    d.present = true;
    d.statusFlags = Number(control.get(), "StatusFlags");
    d.problemCode = Number(control.get(), "ProblemCode");
  }
  return d;
}

// Walks the three levels that make up an instance id: enumerator, device and instance. Phantoms
// are listed too, since Control is not looked at, and a key that cannot be opened is skipped.
std::vector<std::string> DeviceInstanceIds() {
  std::vector<std::string> ids;
  Key root;
  if (!root.Open(HKEY_LOCAL_MACHINE, kEnumKey)) return ids;
  for (const std::string& enumerator : SubKeys(root.get())) {
    Key e;
    if (!e.Open(root.get(), enumerator)) continue;
    for (const std::string& device : SubKeys(e.get())) {
      Key d;
      if (!d.Open(e.get(), device)) continue;
      for (const std::string& instance : SubKeys(d.get())) ids.push_back(enumerator + "\\" + device + "\\" + instance);
    }
  }
  return ids;
}

// The instance is read first because its Driver value leads to the driver key, and
// NetCfgInstanceId is read before that key is deleted. The result tells only whether the
// instance's own key went.
bool DeleteDeviceInstance(const std::string& instanceId) {
  const std::optional<DeviceInstance> d = ReadDeviceInstance(instanceId);
  if (!d) return false;
  // With an empty driver the path below would stop at the class root, which holds all classes.
  // Such a value, or one with "..", skips the driver key, but the instance is still deleted.
  if (!d->driver.empty() && d->driver.find("..") == std::string::npos) {
    // The card leaves the system's list of network cards with its driver key.
    std::string netCfg;
    if (Key driverKey; driverKey.Open(HKEY_LOCAL_MACHINE, std::string(kClassRootKey) + "\\" + d->driver))
      netCfg = Text(driverKey.get(), "NetCfgInstanceId");
    if (!netCfg.empty()) RemoveNetworkCard(netCfg);
    DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(kClassRootKey) + "\\" + d->driver);
  }
  return DeleteKeyTree(HKEY_LOCAL_MACHINE, EnumPath(instanceId)) == ERROR_SUCCESS;
}

// The name goes into both the default value and "Class"; ClassGuidsOfName looks only at "Class".
bool RegisterDeviceClass(const std::string& classGuid, const std::string& className) {
  Key key;
  return key.Create(HKEY_LOCAL_MACHINE, std::string(kClassRootKey) + "\\" + classGuid) &&
         SetText(key.get(), "", className) && SetText(key.get(), "Class", className);
}

// Compares names without regard to case, so "net" finds a class named "Net". Several classes may
// share a name, and subkeys whose name is no GUID are left out.
std::vector<std::string> ClassGuidsOfName(const std::string& className) {
  std::vector<std::string> guids;
  Key root;
  if (!root.Open(HKEY_LOCAL_MACHINE, kClassRootKey)) return guids;
  for (const std::string& guid : SubKeys(root.get())) {
    Key c;
    if (!c.Open(root.get(), guid)) continue;
    const std::string name = Text(c.get(), "Class");
    bool same = name.size() == className.size();
    for (size_t i = 0; same && i < name.size(); ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(className[i]));
    if (same && ParseGuid(guid)) guids.push_back(guid);
  }
  return guids;
}

std::optional<GUID> ParseGuid(const std::string& text) {
  GUID g{};
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  int used = 0;
  // 38 is the 32 hex digits, 4 dashes and 2 braces. The count of 11 does not cover the closing
  // brace, as sscanf reports only conversions; used stays 0 unless the brace matched, so the last
  // test catches it.
  if (text.size() != 38 ||
      std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3],
                  &b[4], &b[5], &b[6], &b[7], &used) != 11 ||
      used != 38)
    return std::nullopt;
  g.Data1 = d1;
  g.Data2 = static_cast<WORD>(d2);
  g.Data3 = static_cast<WORD>(d3);
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(b[i]);
  return g;
}

std::string FormatGuid(const GUID& g) {
  // The text takes 38 characters and a nul, 39 of the 40 bytes. The digits are upper case;
  // ParseGuid takes either case.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// RegDeleteKey refuses a key that still has subkeys on Windows, so the children go first, depth
// first. A child that cannot be deleted is not reported by itself, but it makes the deletion of
// its parent fail, and that error is returned.
LONG DeleteKeyTree(HKEY parent, const std::string& subKey) {
  {
    // The inner scope closes this handle before the key itself is deleted.
    Key key;
    if (!key.Open(parent, subKey)) return ERROR_FILE_NOT_FOUND;
    for (const std::string& child : SubKeys(key.get())) DeleteKeyTree(key.get(), child);
  }
  return RegDeleteKeyA(parent, subKey.c_str());
}

void SetDeviceTreeHost(DeviceTreeHost* host) { g_host = host; }
DeviceTreeHost* CurrentDeviceTreeHost() { return g_host; }

}  // namespace win32
