// Configuration-manager calls over the device tree; see cfgmgr.h.
#include "platform/win32/setupapi/cfgmgr.h"

#include <cstring>
#include <string>

#include "platform/win32/setupapi/device_requests.h"
#include "platform/win32/setupapi/device_tree.h"

namespace {

// The one machine there is; its handle only has to be recognisable.
int g_localMachine;

// Null means the local machine, which is how the calls without a machine argument reach their _Ex
// forms.
bool ValidMachine(HMACHINE machine) { return machine == nullptr || machine == &g_localMachine; }

// The root is answered by the calls themselves and not looked up with ReadDeviceInstance, so each
// of them has to test for it first.
bool IsRoot(DEVINST devInst) { return devInst == win32::DevInstOf(win32::kRootInstanceId); }

}  // namespace

CONFIGRET CM_Connect_MachineA(LPCSTR machineName, HMACHINE* machine) {
  if (machine == nullptr) return CR_INVALID_POINTER;
  // A refused name leaves *machine untouched.
  if (machineName != nullptr && *machineName != '\0') return CR_INVALID_MACHINENAME;
  *machine = &g_localMachine;
  return CR_SUCCESS;
}

// The handle is the address of a static, so there is nothing to release and it stays valid after
// this call.
CONFIGRET CM_Disconnect_Machine(HMACHINE machine) {
  return ValidMachine(machine) ? CR_SUCCESS : CR_INVALID_POINTER;
}

CONFIGRET CM_Locate_DevNode_ExA(DEVINST* devInst, DEVINSTID_A deviceId, ULONG flags, HMACHINE machine) {
  if (devInst == nullptr || !ValidMachine(machine)) return CR_INVALID_POINTER;
  // CM_LOCATE_DEVNODE_NORMAL is 0, so the phantom bit is the one flag that may be set.
  if ((flags & ~CM_LOCATE_DEVNODE_PHANTOM) != 0) return CR_INVALID_FLAG;
  *devInst = 0;
  if (deviceId == nullptr || *deviceId == '\0') {
    *devInst = win32::DevInstOf(win32::kRootInstanceId);
    return CR_SUCCESS;
  }
  const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(deviceId);
  // A phantom has a key in the tree but is not present: with flags 0 it gives CR_NO_SUCH_DEVNODE,
  // with CM_LOCATE_DEVNODE_PHANTOM its devnode. After a failed lookup *devInst is 0; after a bad
  // argument it is as the caller left it.
  if (!device || (!device->present && (flags & CM_LOCATE_DEVNODE_PHANTOM) == 0)) return CR_NO_SUCH_DEVNODE;
  *devInst = win32::DevInstOf(device->instanceId);
  return CR_SUCCESS;
}

CONFIGRET CM_Locate_DevNodeA(DEVINST* devInst, DEVINSTID_A deviceId, ULONG flags) {
  return CM_Locate_DevNode_ExA(devInst, deviceId, flags, nullptr);
}

CONFIGRET CM_Reenumerate_DevNode_Ex(DEVINST devInst, ULONG flags, HMACHINE machine) {
  if (!ValidMachine(machine)) return CR_INVALID_POINTER;
  if ((flags & ~CM_REENUMERATE_SYNCHRONOUS) != 0) return CR_INVALID_FLAG;
  // Two failures are kept apart: a number with no instance id is an invalid devnode, while one
  // whose id is known but whose key has gone gives CR_NO_SUCH_DEVNODE below. A phantom passes both
  // checks.
  if (win32::InstanceIdOf(devInst).empty()) return CR_INVALID_DEVNODE;
  // Every device of this machine hangs below the root, so re-enumerating
  // any devnode that is there re-enumerates the bus the host models.
  if (!IsRoot(devInst) && !win32::ReadDeviceInstance(win32::InstanceIdOf(devInst))) return CR_NO_SUCH_DEVNODE;
  // In this process when it runs the machine, else through the host that
  // does; with no host there is nothing new to find.
  if (win32::DeviceTreeHost* host = win32::CurrentDeviceTreeHost()) {
    host->Reenumerate();
  } else if (win32::AskHostToReenumerate() == win32::HostAnswer::kRefused) {
    // Only a refusal is an error; kNoHost falls through to success like kDone.
    return CR_FAILURE;
  }
  return CR_SUCCESS;
}

CONFIGRET CM_Reenumerate_DevNode(DEVINST devInst, ULONG flags) {
  return CM_Reenumerate_DevNode_Ex(devInst, flags, nullptr);
}

CONFIGRET CM_Get_DevNode_Status(ULONG* status, ULONG* problemNumber, DEVINST devInst, ULONG flags) {
  if (status == nullptr || problemNumber == nullptr) return CR_INVALID_POINTER;
  if (flags != 0) return CR_INVALID_FLAG;
  const std::string id = win32::InstanceIdOf(devInst);
  if (id.empty()) return CR_INVALID_DEVNODE;
  // The root has no stored status and is reported as loaded and started, without a problem.
  if (IsRoot(devInst)) {
    *status = DN_DRIVER_LOADED | DN_STARTED;
    *problemNumber = 0;
    return CR_SUCCESS;
  }
  const std::optional<win32::DeviceInstance> device = win32::ReadDeviceInstance(id);
  // No flag lets a phantom through here, unlike in CM_Locate_DevNode_ExA. Both outputs are written
  // only on success.
  if (!device || !device->present) return CR_NO_SUCH_DEVNODE;
  *status = device->statusFlags;
  *problemNumber = device->problemCode;
  return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDA(DEVINST devInst, char* buffer, ULONG bufferLen, ULONG flags) {
  if (buffer == nullptr) return CR_INVALID_POINTER;
  const std::string id = win32::InstanceIdOf(devInst);
  if (id.empty()) return CR_INVALID_DEVNODE;
  // The length counts the closing nul: an id of 20 characters needs a buffer of 21. A buffer that
  // is too small is left untouched.
  if (bufferLen < id.size() + 1) return CR_BUFFER_SMALL;
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return CR_SUCCESS;
}
