// The machine's device tree as the registry holds it, shared by the host
// (which writes the instances of the machine's devices) and the SetupAPI
// and configuration-manager calls of user mode (which read and remove them).
//
// Layout, under HKEY_LOCAL_MACHINE:
//   SYSTEM\CurrentControlSet\Enum\<instance id>    one key per instance
//     HardwareID     REG_MULTI_SZ  most specific first
//     CompatibleIDs  REG_MULTI_SZ
//     ClassGUID      REG_SZ        "{4D36E972-E325-11CE-BFC1-08002BE10318}"
//     Class          REG_SZ        "Net"
//     Driver         REG_SZ        "<ClassGUID>\NNNN": the driver key, relative
//                                  to SYSTEM\CurrentControlSet\Control\Class
//     Service, DeviceDesc, Mfg   REG_SZ
//     Control\       present while the device is in the machine
//       StatusFlags  REG_DWORD     DN_* of cfgmgr.h (started, has problem)
//       ProblemCode  REG_DWORD
//   SYSTEM\CurrentControlSet\Control\Class\<ClassGUID>   one key per class
//     Class          REG_SZ        the class name ("Net", "Unknown")
//     NNNN\          the driver keys of the class's instances
// An instance without its Control subkey is a phantom: known to the system
// from an earlier installation, not in the machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/base/guid.h"
#include "platform/win32/base/win_types.h"

namespace win32 {

inline constexpr const char* kEnumKey = "SYSTEM\\CurrentControlSet\\Enum";
inline constexpr const char* kClassRootKey = "SYSTEM\\CurrentControlSet\\Control\\Class";
inline constexpr const char* kNetClassGuid = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
inline constexpr const char* kUnknownClassGuid = "{4D36E97E-E325-11CE-BFC1-08002BE10318}";
// The root of the tree, the one devnode every device hangs below.
inline constexpr const char* kRootInstanceId = "HTREE\\ROOT\\0";

struct DeviceInstance {
  std::string instanceId;  // "PCI\VEN_7A5C&DEV_6A01&SUBSYS_6A017A5C&REV_20\1&00"
  std::vector<std::string> hardwareIds;
  std::vector<std::string> compatibleIds;
  std::string classGuid;
  std::string className;
  std::string driver;
  std::string service;
  std::string description;
  std::string manufacturer;
  bool present = false;
  DWORD statusFlags = 0;
  DWORD problemCode = 0;
};

// Writes an instance (replacing one of the same id); false when the
// registry refuses.
bool WriteDeviceInstance(const DeviceInstance& instance);
std::optional<DeviceInstance> ReadDeviceInstance(const std::string& instanceId);
// Only the status of an instance in the machine (its Control values); the
// rest of its key stays. False when it is not in the machine.
bool WriteDeviceStatus(const std::string& instanceId, DWORD statusFlags, DWORD problemCode);
// Every instance id of the tree, in the order of the keys (enumerator,
// device, instance; names compared without regard to case).
std::vector<std::string> DeviceInstanceIds();
// Removes an instance and its driver key.
bool DeleteDeviceInstance(const std::string& instanceId);

// Registers a device class (its key and name); the classes the system knows.
bool RegisterDeviceClass(const std::string& classGuid, const std::string& className);
std::vector<std::string> ClassGuidsOfName(const std::string& className);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and back.
std::optional<GUID> ParseGuid(const std::string& text);
std::string FormatGuid(const GUID& guid);

// Deletes a registry key with everything below it.
LONG DeleteKeyTree(HKEY parent, const std::string& subKey);

// What only the process that runs the machine can do: stop a device's
// driver before its instance is removed, and re-enumerate the tree (bring
// the devices of the machine that have no instance back as new instances
// and start them). The host installs it in its own process; another
// process asks the host over the machine's request socket
// (device_requests.h). With neither, removal only deletes the instance and
// re-enumeration finds nothing new.
class DeviceTreeHost {
 public:
  virtual ~DeviceTreeHost() = default;
  virtual void StopDevice(const std::string& instanceId) = 0;
  // Starts the driver of an instance in the machine that is stopped (a
  // disabled device enabled again); false when it does not come up.
  virtual bool StartDevice(const std::string& instanceId) = 0;
  virtual void Reenumerate() = 0;
};
void SetDeviceTreeHost(DeviceTreeHost* host);
DeviceTreeHost* CurrentDeviceTreeHost();

}  // namespace win32
