// The fixture of the tray and event tests: Tamsoview started over the
// scripted library that also joins, leaves, stores and switches the radio,
// bound to a brand card whose interface IP Helper lists (its link set by
// the test), with a tray that records the icon and places it, and the main
// dialog's window timers on a virtual time source the test advances.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "adapterlib/client/client_api.h"
#include "platform/afx/shell_notify_icon.h"
#include "platform/afx/window_timers.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "utility/shell/tests/shell_fixture.h"

NetworkEntry Entry(const char* ssid, const char* bssid, int rssi, int encryption = 0);
WirelessProfile Profile(const char* name, const char* ssid, const char* bssid, bool autoConnect = false);

// The scripted library's joining build: its setters and read-outs, with
// the radio, the log of the calls that acted and the profiles stored.
struct ScriptedJoins : ScriptedLibrary {
  void Radio(bool on) { Get<void (*)(uint8_t)>("ScriptedSetRadio")(on ? 1 : 0); }
  // The calls that acted since the last look, one a line.
  std::string TakeLog();
  std::vector<WirelessProfile> StoredProfiles();
};

// Keeps the icons it is given and places a shown icon at (900, 700).
class PlacingTray : public afx::TrayHost {
 public:
  BOOL Apply(DWORD message, const NOTIFYICONDATAA& data) override;
  BOOL IconRect(HWND window, UINT id, RECT* out) override;
  bool shown = false;
  std::vector<DWORD> messages;
  NOTIFYICONDATAA last{};
};

class TrayTest : public ShellTest {
 public:
  static const char* CardGuid() { return "{5A4B3C2D-1E0F-4A5B-8C7D-6E5F4A3B2C1D}"; }

 protected:
  static constexpr DWORD kCardIndex = 7;

  void SetUp() override;
  void TearDown() override;
  // The card's link as the protocol side records it: up with a speed in
  // Mbit/s, or down.
  void SetLink(bool up, DWORD megabits = 54);
  // The card's IP address as DHCP gave it.
  void SetAddress(const std::string& address);
  // The "auto" option.
  void SetAutoOption(DWORD value);
  // Starts the program on the system version; `body` runs in its loop
  // after the arrival's scan; the program then ends.
  void Run(const std::function<void(CUtilityDlg&)>& body, const std::string& version = "5.1");
  // A scan of the status page now, its list then holds the scripted networks.
  static void Scan(CUtilityDlg& d);

  ScriptedJoins library_;
  // The message boxes of the last run.
  std::vector<MessageBoxCall> boxes_;
  PlacingTray tray_;
  afx::VirtualTimeSource clock_;
  TestNetworkCard card_{CardGuid(), "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18", "Wireless LAN Adapter",
                        "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0003", true, true,
                        {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, kCardIndex};
  ProgramFolder folder_{{true, true, false, ProgramFolder::AdapterLibrary::kJoining}};
};
