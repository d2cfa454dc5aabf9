// Network adapters in the test's device tree: the device instance and its
// Net class driver key with the values adapter enumeration reads.
#pragma once

#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace tamsoguard_test {

inline constexpr DWORD kStartedDevice = DN_STARTED | DN_DRIVER_LOADED;

struct AdapterFixture {
  const char* name;
  const char* hardwareId;
  const char* lowerRange;  // null: no Ndi\Interfaces key
  bool present;
  DWORD status;
  bool withExport;
};

inline void SetRegistryText(HKEY key, const char* name, const char* text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
}

// Instance ids carry the tag: the devnode numbers of a process outlive its registry.
inline std::string InstanceIdOf(const AdapterFixture& f, int tag, int index) {
  return std::string("PCI\\") + f.hardwareId + "\\" + std::to_string(tag) + "&" + std::to_string(index);
}

// The interface GUID of adapter `index` unless one is given.
inline void AddAdapter(const AdapterFixture& f, int tag, int index, std::string guid = {}) {
  char number[8];
  std::snprintf(number, sizeof number, "%04d", index);
  std::string driver = std::string(win32::kNetClassGuid) + "\\" + number;
  win32::DeviceInstance d;
  d.instanceId = InstanceIdOf(f, tag, index);
  d.hardwareIds = {std::string("PCI\\") + f.hardwareId};
  d.classGuid = win32::kNetClassGuid;
  d.className = "Net";
  d.driver = driver;
  d.present = f.present;
  d.statusFlags = f.status;
  ASSERT_TRUE(win32::WriteDeviceInstance(d));
  std::string path = std::string(win32::kClassRootKey) + "\\" + driver;
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  SetRegistryText(k, "DriverDesc", f.name);
  SetRegistryText(k, "DriverVersion", "1.0.0.1");
  if (guid.empty()) guid = "{00000000-0000-0000-0000-00000000" + std::string(number) + "}";
  SetRegistryText(k, "NetCfgInstanceId", guid.c_str());
  HKEY linkage = nullptr;
  RegCreateKeyExA(k, "Linkage", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &linkage, nullptr);
  if (f.withExport) {
    std::string exportPath = "\\Device\\" + guid;
    exportPath.push_back('\0');
    RegSetValueExA(linkage, "Export", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(exportPath.c_str()),
                   static_cast<DWORD>(exportPath.size() + 1));
  }
  RegCloseKey(linkage);
  if (f.lowerRange) {
    HKEY interfaces = nullptr;
    RegCreateKeyExA(k, "Ndi\\Interfaces", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &interfaces, nullptr);
    SetRegistryText(interfaces, "LowerRange", f.lowerRange);
    RegCloseKey(interfaces);
  }
  RegCloseKey(k);
}

}  // namespace tamsoguard_test
