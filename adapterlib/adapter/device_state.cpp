// Enabling and disabling the network device of an adapter through the
// class installer.
#include <cstring>
#include <string>

#include "adapterlib/client/client_api_seams.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setupapi/setupapi_devices.h"

namespace tamsolib {
namespace {

// The device's "NetCfgInstanceId" (at most 259 bytes); empty when it has
// no driver key or value.
std::string InstanceIdentifier(HDEVINFO set, SP_DEVINFO_DATA* data) {
  // DIREG_DRV asks for the driver's key, where NetCfgInstanceId is kept, and not the device's
  // hardware key.
  HKEY key = SetupDiOpenDevRegKey(set, data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
  if (key == reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)) return {};
  char value[260] = {};
  // One byte less than the buffer, so the text stays terminated even if the stored value is not.
  DWORD size = 259;
  const LONG result = RegQueryValueExA(key, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? std::string(value, strnlen(value, size)) : std::string();
}

}  // namespace

// Gives 0 only when the class installer refuses the change for the matching device. Every other
// path gives 1, including a null id and no matching device, so 1 alone does not prove that a state
// changed.
int ZX_NicChangeState(const char* instanceId, int enable) {
  if (instanceId == nullptr) return 1;
  GUID net{};
  DWORD required = 0;
  if (!SetupDiClassGuidsFromNameA("Net", &net, 1, &required) || required == 0) return 1;
  HDEVINFO set = SetupDiGetClassDevsA(&net, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE || set == nullptr) return 1;
  int result = 1;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &data); ++index) {
    ULONG status = 0, problem = 0;
    if (CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0) != CR_SUCCESS) continue;
    // Devices that Device Manager hides are never switched.
    if (status & DN_NO_SHOW_IN_DM) continue;
    if (InstanceIdentifier(set, &data) != instanceId) continue;
    SP_PROPCHANGE_PARAMS change{};
    // The size of the header alone, not of the whole parameter block, which is passed separately
    // below.
    change.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    change.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    change.StateChange = enable ? DICS_ENABLE : DICS_DISABLE;
    change.Scope = DICS_FLAG_CONFIGSPECIFIC;
    // With the configuration-specific scope, profile 0 means the current hardware profile.
    change.HwProfile = 0;
    // The parameters must be stored on the device before the installer runs, as it reads them from
    // there; if storing fails, it is not called.
    if (!SetupDiSetClassInstallParamsA(set, &data, &change.ClassInstallHeader, sizeof change) ||
        !SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, &data))
      result = 0;
    break;
  }
  SetupDiDestroyDeviceInfoList(set);
  return result;
}

}  // namespace tamsolib
