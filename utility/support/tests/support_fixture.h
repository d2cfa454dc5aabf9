// Fixtures of the diagnostics tests: a machine registry of the test's own
// with a network card the options name, one program folder for the run
// where "ICMP.DLL" is the scripted echo module (the process's pinger binds
// it at its first use) beside the English language module, and the virtual
// clock; Tamsoview's version resource declared.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/tests/network_card_fixture.h"
#include "platform/win32/tests/registry_fixture.h"

// The run's program folder with the scripted "ICMP.DLL".
const std::string& ScriptedProgramFolder();
// The build's program folder (the real "ICMP.DLL").
std::string BuildFolder();

// The protocol side's configuration of the card.
struct CardAddresses {
  bool mediaConnected = true;
  bool dhcp = true;
  std::string ip = "10.20.30.40", mask = "255.255.255.0", gateway = "10.20.30.1";
  std::string nameServer = "10.20.30.53";  // empty: none
};

class SupportTest : public RegistryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs the card (GUID kCardGuid, MAC 02:54:4D:53:00:01, index 7)
  // with the addresses, and names it in the options as CurCard/DeviceDesc.
  void InstallCard(const CardAddresses& addresses);
  void SetOptionText(const char* name, const std::string& text);
  void DeleteOption(const char* name);
  void SetSystemVersion(const char* version);
  // The scripted module: silent addresses (blank-separated), and the echoes.
  void Silence(const char* addresses);
  std::string Echoes();
  // Echoes to the address wait until Release.
  void Hold(const char* address);
  void Release();

  static constexpr char kCardGuid[] = "{5A4B3C2D-1E0F-4A5B-8C7D-6E5F4A3B2C1D}";
  static constexpr char kCardDescription[] = "Wireless LAN Adapter";
};
