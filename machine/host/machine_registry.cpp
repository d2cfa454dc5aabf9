// Opening the machine's registry and writing the OS version into it.
#include "machine/host/machine_registry.h"

#include "platform/win32/registry/registry.h"
#include "platform/win32/system/system_version.h"

namespace machine {

// Points this process's registry calls at the machine's root and stores the OS version there as
// text, so major 5 and minor 1 become "5.1". The root has to be set first, since the calls after
// it write to the registry it selects. The first failure ends the work and comes back as a message
// with the error code.
std::string OpenMachineRegistry(const MachineDescription& description) {
  win32::SetRegistryMachineRoot(description.root.string());
  HKEY key = nullptr;
  LONG result = RegCreateKeyA(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, &key);
  if (result != ERROR_SUCCESS) {
    return "registry: cannot create HKLM\\" + std::string(win32::kCurrentVersionKey) + " (error " +
           std::to_string(result) + ")";
  }
  const std::string version = std::to_string(description.osVersion.major) + "." +
                              std::to_string(description.osVersion.minor);
  // A REG_SZ holds its terminating NUL, as Windows stores it.
  result = RegSetValueExA(key, win32::kCurrentVersionValue, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(version.c_str()),
                          static_cast<DWORD>(version.size() + 1));
  // Closed before the result is checked, so the failure path releases the key too.
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    return "registry: cannot write " + std::string(win32::kCurrentVersionValue) + " (error " +
           std::to_string(result) + ")";
  }
  return "";
}

}  // namespace machine
