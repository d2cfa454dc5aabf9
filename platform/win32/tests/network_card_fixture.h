// A network card as the machine's device tree installs it, written straight
// into the registry of a test: its device instance (in the machine and
// started, or not), its connection key, the NetworkCards entry and,
// optionally, the protocol side's interface record. For tests of the
// adapter list and of the programs that search it.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/iphelper/ip_helper.h"
#include "platform/win32/setupapi/network_cards.h"
#include "platform/win32/registry/registry.h"

struct TestNetworkCard {
  std::string interfaceId;  // "{...}", the NetCfgInstanceId
  std::string instanceId;   // "PCI\VEN_...\1&18"
  std::string description = "Wireless LAN Adapter";
  std::string driver = "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0000";
  bool present = true;
  bool started = true;
  std::vector<BYTE> physicalAddress{};  // empty: no interface record
  DWORD interfaceIndex = 0;
};

// The wireless card of the adapter tests, started, with its interface
// record.
inline const TestNetworkCard kTestWirelessCard{"{11111111-2222-3333-4444-555555555555}",
                                               "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18",
                                               "Wireless LAN Adapter",
                                               "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0000",
                                               true,
                                               true,
                                               {0x02, 0x54, 0x4D, 0x53, 0x00, 0x01},
                                               5};

inline void SetTestText(HKEY key, const char* name, const std::string& text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}

inline void InstallTestNetworkCard(const TestNetworkCard& card) {
  win32::DeviceInstance device;
  device.instanceId = card.instanceId;
  device.hardwareIds = {card.instanceId.substr(0, card.instanceId.rfind('\\'))};
  device.classGuid = win32::kNetClassGuid;
  device.className = "Net";
  device.driver = card.driver;
  device.service = "tamsonic";
  device.description = card.description;
  device.present = card.present;
  device.statusFlags = card.started ? DN_DRIVER_LOADED | DN_STARTED : 0;
  win32::WriteDeviceInstance(device);
  HKEY key = nullptr;
  const std::string connection = std::string(win32::kNetworkConnectionsKey) + "\\" + card.interfaceId + "\\Connection";
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, connection.c_str(), &key) == ERROR_SUCCESS) {
    SetTestText(key, "PnpInstanceID", card.instanceId);
    RegCloseKey(key);
  }
  win32::AddNetworkCard(card.interfaceId, card.description);
  if (card.physicalAddress.empty()) return;
  const std::string interface = std::string(win32::kTcpipInterfacesKey) + "\\" + card.interfaceId;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, interface.c_str(), &key) != ERROR_SUCCESS) return;
  RegSetValueExA(key, "PhysicalAddress", 0, REG_BINARY, card.physicalAddress.data(),
                 DWORD(card.physicalAddress.size()));
  RegSetValueExA(key, "InterfaceIndex", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&card.interfaceIndex),
                 sizeof card.interfaceIndex);
  RegCloseKey(key);
}
