// Brand cards in a registry with the machine's device tree, and the SDK
// ports of a test double of the SDK, for the library's tests.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>

#include "adapterlib/adapter/adapter_enumeration.h"
#include "adapterlib/sdk/sdk_glue.h"
#include "adapterlib/tests/fake_sdk.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/tests/registry_fixture.h"

namespace tamsolib {

// AddCard writes these values twice, to the driver's registry key and to the device tree. Only
// `index` and `interfaceId` lack defaults, and they come first so that `Card{"0000", id}` is
// enough.
struct Card {
  std::string index;  // "0000"
  std::string interfaceId;
  std::string hardwareId = "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20";
  std::string description = "Brand Wireless Card";
  std::string lowerRange = "ethernet";
  std::string driverVersion = "1.2.3.4";
  std::string driverDate = "1-1-2006";
  bool started = true;
};

class AdapterCardsFixture : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The SDK double and these globals outlive a test, so each test starts by clearing what the
    // last one left.
    fake_sdk::Reset();
    SelectedAdapter = {};
    g_SdkInitialised = false;
    g_DefaultAdapterIndex = -1;
    ASSERT_TRUE(win32::RegisterDeviceClass(win32::kNetClassGuid, "Net"));
  }
  void SetText(HKEY key, const char* name, const std::string& text) {
    // The size leaves out the terminating null: "ethernet" is passed as 8 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), DWORD(text.size()));
  }
  void AddCard(const Card& card, unsigned slot) {
    // This one path names the key under the class root and is also the device's `driver` value,
    // which ties the two records together.
    const std::string driver = std::string(win32::kNetClassGuid) + "\\" + card.index;
    HKEY key = Create(HKEY_LOCAL_MACHINE, (std::string(win32::kClassRootKey) + "\\" + driver).c_str());
    SetText(key, "NetCfgInstanceId", card.interfaceId);
    std::string component = card.hardwareId;
    // The cast keeps a negative char out of tolower, where it would be undefined.
    for (char& c : component) c = char(std::tolower(static_cast<unsigned char>(c)));
    SetText(key, "ComponentId", component);
    SetText(key, "DriverVersion", card.driverVersion);
    SetText(key, "DriverDate", card.driverDate);
    HKEY sub = nullptr;
    RegCreateKeyA(key, "Linkage", &sub);
    SetText(sub, "Export", "\\Device\\" + card.interfaceId);
    RegCloseKey(sub);
    RegCreateKeyA(key, "Ndi\\Interfaces", &sub);
    SetText(sub, "LowerRange", card.lowerRange);
    RegCloseKey(sub);
    RegCloseKey(key);
    win32::DeviceInstance d;
    char location[16];
    // Cards sharing a hardware id need different slots to get different instance ids: slot 1 ends
    // in "\1&08", slot 2 in "\1&10".
    std::snprintf(location, sizeof location, "\\1&%02X", slot * 8);
    d.instanceId = card.hardwareId + location;
    d.hardwareIds = {card.hardwareId};
    d.classGuid = win32::kNetClassGuid;
    d.className = "Net";
    d.driver = driver;
    d.description = card.description;
    d.present = true;
    d.statusFlags = card.started ? DN_STARTED | DN_DRIVER_LOADED : DN_HAS_PROBLEM;
    ASSERT_TRUE(win32::WriteDeviceInstance(d));
  }
  // AddCard adds no port; a test that wants the card bound passes its `interfaceId` here as well.
  void AddPort(const std::string& name) {
    fake_sdk::Port port;
    port.name = name;
    fake_sdk::script.ports.push_back(port);
  }
};

}  // namespace tamsolib
