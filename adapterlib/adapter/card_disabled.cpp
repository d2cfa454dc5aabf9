// Whether a brand card is present but its device not started (disabled,
// or its driver failed to start): the present network devices with an
// Ethernet lower range and a brand hardware id, asked for their status.
#include <string>

#include "adapterlib/adapter/adapter_exports.h"
#include "adapterlib/adapter/brand_card.h"
#include "adapterlib/adapter/device_properties.h"
#include "platform/win32/setupapi/cfgmgr.h"

namespace tamsolib {
namespace {

// The device's "LowerRange", read under its driver key's "Linkage" and
// "NDI\Interfaces" subkeys both being there; empty otherwise.
std::string LowerRange(HKEY classRoot, const std::string& driver) {
  HKEY driverKey = nullptr;
  if (RegOpenKeyExA(classRoot, driver.c_str(), 0, KEY_READ, &driverKey) != ERROR_SUCCESS) return {};
  std::string lowerRange;
  HKEY linkage = nullptr, interfaces = nullptr;
  if (RegOpenKeyExA(driverKey, "Linkage", 0, KEY_READ, &linkage) == ERROR_SUCCESS) {
    if (RegOpenKeyExA(driverKey, "NDI\\Interfaces", 0, KEY_READ, &interfaces) == ERROR_SUCCESS) {
      lowerRange = RegistryText(interfaces, "LowerRange", 100);
      RegCloseKey(interfaces);
    }
    RegCloseKey(linkage);
  }
  RegCloseKey(driverKey);
  return lowerRange;
}

}  // namespace

int ZX_IsCardDisabled() {
  HDEVINFO set = nullptr;
  HKEY classRoot = nullptr;
  if (!OpenPresentNetDevices(&set, &classRoot)) return 0;
  int disabled = 0;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD index = 0; disabled == 0 && SetupDiEnumDeviceInfo(set, index, &data); ++index) {
    const std::string hardwareId = DeviceProperty(set, &data, SPDRP_HARDWAREID);
    const std::string driver = DeviceProperty(set, &data, SPDRP_DRIVER);
    if (hardwareId.empty() || driver.empty()) continue;
    if (LowerCase(LowerRange(classRoot, driver)) != "ethernet" || !HoldsBrandHardwareId(hardwareId.c_str())) continue;
    ULONG status = 0, problem = 0;
    if (CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0) == CR_SUCCESS && !(status & DN_STARTED))
      disabled = 1;
  }
  RegCloseKey(classRoot);
  SetupDiDestroyDeviceInfoList(set);
  return disabled;
}

}  // namespace tamsolib
