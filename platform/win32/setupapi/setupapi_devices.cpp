// SetupAPI device-information sets over the device tree; see setupapi_devices.h.
#include "platform/win32/setupapi/setupapi_devices.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_requests.h"
#include "platform/win32/setupapi/device_tree.h"

namespace {

// Serves device information sets to SetupAPI callers. A set is a heap object whose address is the
// handle; it stores only instance ids, and the calls that need a device's details read them from
// the registry again, so a device removed since then is noticed. A caller makes a set, enumerates
// it to fill an SP_DEVINFO_DATA, and passes both to the other calls, which turn the devnode number
// back into an id and check that it belongs to the set. Stopping and starting drivers goes to the
// host in this process, or else by request to another.
struct DeviceInfoSet {
  // Filled before the set is registered and not changed afterwards, which is why members are read
  // without g_mutex.
  std::vector<std::string> instanceIds;
  // The property-change parameters set for members, by instance id.
  std::map<std::string, SP_PROPCHANGE_PARAMS> propertyChanges;
};

// Guards the two tables below and the propertyChanges of the sets. It is not recursive: LiveSet,
// DevInstOf and InstanceIdOf lock it themselves, so they must not be called with it held.
std::mutex g_mutex;
std::set<const DeviceInfoSet*> g_sets;
// Only appended to, so a number once given out keeps its meaning for the life of the process, even
// after the device is removed.
std::vector<std::string> g_devInsts;  // devnode number - 1 -> instance id

// Compares the handle as an address before anything is read through it, so INVALID_HANDLE_VALUE or
// a pointer that was never a set gives null.
const DeviceInfoSet* LiveSet(HDEVINFO set) {
  std::lock_guard lock(g_mutex);
  const auto* s = static_cast<const DeviceInfoSet*>(set);
  return g_sets.count(s) != 0 ? s : nullptr;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for negative values, which a plain char above 127
  // can be.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The instance a set's member stands for; empty with the error set.
std::string MemberId(HDEVINFO set, const SP_DEVINFO_DATA* data) {
  const DeviceInfoSet* s = LiveSet(set);
  if (s == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return "";
  }
  if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return "";
  }
  // Only DevInst identifies the member; ClassGuid is not looked at. A number from another set is
  // valid in the process-wide table, hence the membership test that follows.
  const std::string id = win32::InstanceIdOf(data->DevInst);
  for (const std::string& member : s->instanceIds)
    if (member == id) return id;
  SetLastError(ERROR_INVALID_PARAMETER);
  return "";
}

// Each string ends in a NUL and one more closes the list: "A" and "BC" become A, NUL, B, C, NUL,
// NUL, six bytes.
std::string MultiText(const std::vector<std::string>& list) {
  std::string data;
  for (const std::string& s : list) data += s + '\0';
  return data + '\0';
}

// Sizes are in bytes and include the terminators already in the data. The needed size is reported
// before the buffer is checked, so a call with a null buffer fails but tells the caller how much
// to allocate.
BOOL CopyOut(const std::string& data, BYTE* buffer, DWORD size, DWORD* requiredSize) {
  const auto needed = static_cast<DWORD>(data.size());
  if (requiredSize != nullptr) *requiredSize = needed;
  if (buffer == nullptr || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, data.data(), needed);
  return TRUE;
}

BOOL Remove(HDEVINFO set, PSP_DEVINFO_DATA data) {
  const std::string id = MemberId(set, data);
  if (id.empty()) return FALSE;
  // The set may be older than the tree, so the instance is read again; a second removal of the
  // same member ends here.
  const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(id);
  if (!device) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  if (device->present) {
    // The driver stops first: in this process when it runs the machine,
    // else through the host that does. An instance whose driver the host
    // would not stop stays.
    if (win32::DeviceTreeHost* host = win32::CurrentDeviceTreeHost()) {
      host->StopDevice(id);
    } else if (win32::AskHostToStopDevice(id) == win32::HostAnswer::kRefused) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  // Reached directly for a phantom, which has no running driver, and also when no host answers:
  // only a refusal blocks the deletion.
  if (!win32::DeleteDeviceInstance(id)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// DIF_PROPERTYCHANGE with the member's parameters.
BOOL ChangeState(HDEVINFO set, PSP_DEVINFO_DATA data) {
  const std::string id = MemberId(set, data);
  if (id.empty()) return FALSE;
  SP_PROPCHANGE_PARAMS change{};
  {
    std::lock_guard lock(g_mutex);
    const auto* s = static_cast<const DeviceInfoSet*>(set);
    const auto it = s->propertyChanges.find(id);
    if (it == s->propertyChanges.end()) {
      SetLastError(ERROR_NO_CLASSINSTALL_PARAMS);
      return FALSE;
    }
    // Copied out so that the lock is released before the registry and host calls below.
    change = it->second;
  }
  const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(id);
  if (!device || !device->present) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  win32::DeviceTreeHost* host = win32::CurrentDeviceTreeHost();
  // The status is written as a whole value, so these two bits are put into each write to survive
  // disabling and enabling.
  constexpr DWORD kKept = DN_DISABLEABLE | DN_REMOVABLE;
  if (change.StateChange == DICS_DISABLE) {
    // A device that is already stopped needs no request to the host; only its status is written.
    if (device->statusFlags & DN_STARTED) {
      if (host) {
        host->StopDevice(id);
      } else if (win32::AskHostToStopDevice(id) == win32::HostAnswer::kRefused) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
    }
    win32::WriteDeviceStatus(id, DN_HAS_PROBLEM | kKept, CM_PROB_DISABLED);
    return TRUE;
  }
  // Enabling a running device succeeds without touching it.
  if (device->statusFlags & DN_STARTED) return TRUE;
  // The problem goes first; the host then writes how the start went.
  win32::WriteDeviceStatus(id, kKept, 0);
  if (host) {
    if (host->StartDevice(id)) return TRUE;
  } else {
    const win32::HostAnswer answer = win32::AskHostToStartDevice(id);
    // Having no host counts as success: the problem is cleared, but DN_STARTED stays unset because
    // nothing here started the driver.
    if (answer == win32::HostAnswer::kDone || answer == win32::HostAnswer::kNoHost) return TRUE;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

}  // namespace

namespace win32 {

// Finds the id without regard to case or appends it, so the first id seen gets 1 and 0 is never
// handed out. The spelling seen first is the one InstanceIdOf returns.
DEVINST DevInstOf(const std::string& instanceId) {
  std::lock_guard lock(g_mutex);
  for (size_t i = 0; i < g_devInsts.size(); ++i)
    if (SameText(g_devInsts[i], instanceId)) return static_cast<DEVINST>(i + 1);
  g_devInsts.push_back(instanceId);
  return static_cast<DEVINST>(g_devInsts.size());
}

std::string InstanceIdOf(DEVINST devInst) {
  std::lock_guard lock(g_mutex);
  return devInst >= 1 && devInst <= g_devInsts.size() ? g_devInsts[devInst - 1] : "";
}

}  // namespace win32

BOOL SetupDiClassGuidsFromNameA(LPCSTR className, GUID* classGuidList, DWORD classGuidListSize,
                                DWORD* requiredSize) {
  if (className == nullptr || requiredSize == nullptr || (classGuidList == nullptr && classGuidListSize != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<std::string> guids = win32::ClassGuidsOfName(className);
  *requiredSize = static_cast<DWORD>(guids.size());
  // Two GUIDs with one slot fill that slot, report 2 and then fail. With a null list and size 0
  // the loop does not run, so the call works as a size query.
  for (DWORD i = 0; i < guids.size() && i < classGuidListSize; ++i) classGuidList[i] = *win32::ParseGuid(guids[i]);
  if (guids.size() > classGuidListSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return TRUE;
}

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags) {
  const bool allClasses = (flags & DIGCF_ALLCLASSES) != 0;
  if (enumerator != nullptr || (flags & DIGCF_DEVICEINTERFACE) != 0 || (!allClasses && classGuid == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_unique<DeviceInfoSet>();
  // The registry holds class GUIDs as text, so the wanted one is formatted once and compared as
  // text, in either letter case.
  const std::string wanted = allClasses ? "" : win32::FormatGuid(*classGuid);
  for (const std::string& id : win32::DeviceInstanceIds()) {
    const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(id);
    // An instance can disappear between the listing and this read; it is left out.
    if (!device) continue;
    if (!allClasses && !SameText(device->classGuid, wanted)) continue;
    if ((flags & DIGCF_PRESENT) != 0 && !device->present) continue;
    set->instanceIds.push_back(id);
  }
  // Numbers the members in set order. This has to come before the lock below, since DevInstOf
  // takes the same mutex.
  for (const std::string& id : set->instanceIds) win32::DevInstOf(id);
  std::lock_guard lock(g_mutex);
  // Registered while the unique_ptr still owns the set, so a failed insertion frees it. After
  // release the handle is the owner, until SetupDiDestroyDeviceInfoList.
  g_sets.insert(set.get());
  return set.release();
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD memberIndex, PSP_DEVINFO_DATA data) {
  const DeviceInfoSet* s = LiveSet(set);
  if (s == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (memberIndex >= s->instanceIds.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  const std::string& id = s->instanceIds[memberIndex];
  // Stays all zero when the instance is gone or its class text does not parse. The call still
  // succeeds, so a removed device keeps its index and the enumeration goes on to the members
  // behind it.
  data->ClassGuid = GUID{};
  if (const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(id))
    if (const std::optional<GUID> guid = win32::ParseGuid(device->classGuid)) data->ClassGuid = *guid;
  data->DevInst = win32::DevInstOf(id);
  data->Reserved = 0;
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  std::lock_guard lock(g_mutex);
  auto* s = static_cast<DeviceInfoSet*>(set);
  // Unregistering comes before the delete, under one lock, so destroying the same handle twice in
  // a row fails the second time instead of freeing it again.
  if (g_sets.erase(s) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete s;
  return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, DWORD* regType,
                                       BYTE* buffer, DWORD size, DWORD* requiredSize) {
  const std::string id = MemberId(set, data);
  if (id.empty()) return FALSE;
  const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(id);
  if (!device) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  DWORD type = REG_SZ;
  std::string value;
  switch (property) {
    case SPDRP_DEVICEDESC: value = device->description; break;
    // An empty list must stay empty text here: MultiText would turn it into a single NUL, and the
    // check below would take the property as present.
    case SPDRP_HARDWAREID: type = REG_MULTI_SZ; value = device->hardwareIds.empty() ? "" : MultiText(device->hardwareIds); break;
    case SPDRP_COMPATIBLEIDS: type = REG_MULTI_SZ; value = device->compatibleIds.empty() ? "" : MultiText(device->compatibleIds); break;
    case SPDRP_SERVICE: value = device->service; break;
    case SPDRP_CLASS: value = device->className; break;
    case SPDRP_CLASSGUID: value = device->classGuid; break;
    case SPDRP_DRIVER: value = device->driver; break;
    case SPDRP_MFG: value = device->manufacturer; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  if (value.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Added only after the emptiness check, for the same reason; "Net" is returned as 4 bytes. Lists
  // already carry their terminators.
  if (type == REG_SZ) value += '\0';
  if (regType != nullptr) *regType = type;
  return CopyOut(value, buffer, size, requiredSize);
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA data, LPSTR buffer, DWORD size,
                                 DWORD* requiredSize) {
  const std::string id = MemberId(set, data);
  if (id.empty()) return FALSE;
  return CopyOut(id + '\0', reinterpret_cast<BYTE*>(buffer), size, requiredSize);
}

BOOL SetupDiRemoveDevice(HDEVINFO set, PSP_DEVINFO_DATA data) { return Remove(set, data); }

// Stores the parameters under the member's id for a later DIF_PROPERTYCHANGE. ChangeState copies
// them without erasing, so they stay until replaced, cleared with null, or destroyed with the set.
BOOL SetupDiSetClassInstallParamsA(HDEVINFO set, PSP_DEVINFO_DATA data, SP_CLASSINSTALL_HEADER* params,
                                   DWORD size) {
  const std::string id = MemberId(set, data);
  if (id.empty()) return FALSE;
  auto* s = static_cast<DeviceInfoSet*>(set);
  std::lock_guard lock(g_mutex);
  if (params == nullptr) {
    s->propertyChanges.erase(id);
    return TRUE;
  }
  // Two sizes are checked: cbSize covers the header alone, while size covers the whole structure
  // of 20 bytes. The second check is what allows the cast below to read past the header.
  if (params->cbSize != sizeof(SP_CLASSINSTALL_HEADER) || params->InstallFunction != DIF_PROPERTYCHANGE ||
      size != sizeof(SP_PROPCHANGE_PARAMS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* change = reinterpret_cast<const SP_PROPCHANGE_PARAMS*>(params);
  if (change->StateChange != DICS_ENABLE && change->StateChange != DICS_DISABLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->propertyChanges[id] = *change;
  return TRUE;
}

BOOL SetupDiCallClassInstaller(DWORD installFunction, HDEVINFO set, PSP_DEVINFO_DATA data) {
  if (installFunction == DIF_REMOVE) return Remove(set, data);
  // ERROR_DI_DO_DEFAULT tells the caller that the class installer has nothing of its own for this
  // function.
  if (installFunction != DIF_PROPERTYCHANGE) {
    SetLastError(ERROR_DI_DO_DEFAULT);
    return FALSE;
  }
  return ChangeState(set, data);
}

HKEY SetupDiOpenDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD, DWORD, DWORD keyType, REGSAM samDesired) {
  const HKEY failed = reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  const std::string id = MemberId(set, data);
  if (id.empty()) return failed;
  const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(id);
  if (!device) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return failed;
  }
  HKEY key = nullptr;
  // Stands as the answer for a key type that neither branch takes, DIREG_BOTH included, since one
  // handle cannot open two keys.
  LONG result = ERROR_INVALID_PARAMETER;
  if (keyType == DIREG_DRV) {
    // With no driver value the path would name the class root itself, so this case is answered
    // without opening anything.
    result = device->driver.empty()
                 ? ERROR_FILE_NOT_FOUND
                 : RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(win32::kClassRootKey) + "\\" + device->driver).c_str(),
                                 0, samDesired, &key);
  } else if (keyType == DIREG_DEV) {
    result = RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                             (std::string(win32::kEnumKey) + "\\" + id + "\\Device Parameters").c_str(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, samDesired, nullptr, &key, nullptr);
  }
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return failed;
  }
  return key;
}

BOOL SetupDiDeleteDevRegKey(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD scope, DWORD hwProfile, DWORD keyType) {
  const std::string id = MemberId(set, data);
  if (id.empty()) return FALSE;
  const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(id);
  if (!device) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return FALSE;
  }
  if (keyType != DIREG_DEV && keyType != DIREG_DRV && keyType != DIREG_BOTH) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // DIREG_BOTH passes this test and the next, so it deletes both keys. The driver path comes from
  // the instance read above, and the empty check keeps the second deletion from being aimed at the
  // class root.
  if (keyType != DIREG_DRV)
    win32::DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(win32::kEnumKey) + "\\" + id + "\\Device Parameters");
  if (keyType != DIREG_DEV && !device->driver.empty())
    win32::DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(win32::kClassRootKey) + "\\" + device->driver);
  return TRUE;
}

HKEY SetupDiOpenClassRegKey(const GUID* classGuid, REGSAM samDesired) {
  std::string path = win32::kClassRootKey;
  if (classGuid != nullptr) path += "\\" + win32::FormatGuid(*classGuid);
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, samDesired, &key);
  if (result != ERROR_SUCCESS) {
    // Only a missing key is reported as an unknown class; other registry errors, such as denied
    // access, pass through unchanged.
    SetLastError(static_cast<DWORD>(result == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_CLASS : result));
    return reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  return key;
}
