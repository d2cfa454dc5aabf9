// Test helper: the interface id (NetCfgInstanceId of its driver key) of the
// first present network device in the machine's device tree, read from the
// machine's registry; empty without one.
#pragma once

#include <string>

#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"

namespace win32_testing {

inline std::string CardInterfaceId() {
  for (const std::string& id : win32::DeviceInstanceIds()) {
    auto device = win32::ReadDeviceInstance(id);
    if (!device || !device->present) continue;
    HKEY key = nullptr;
    const std::string path = std::string(win32::kClassRootKey) + "\\" + device->driver;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    char text[64] = {};
    DWORD size = sizeof text - 1;
    RegQueryValueExA(key, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return text;
  }
  return {};
}

}  // namespace win32_testing
