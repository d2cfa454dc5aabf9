// The fixture of the tray and event tests; see tray_fixture.h.
#include "utility/shell/tests/tray_fixture.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/registry/registry.h"
#include "platform/win32/system/system_version.h"
#include "utility/shell/app/utility_globals.h"

// The whole record is zeroed first, so fields not set here, such as nNetworkType, read as 0 until
// a test changes them. Names too long for their field are cut and stay terminated. The
// authentication mode follows the encryption: 0 gives 0, anything else gives 4.
NetworkEntry Entry(const char* ssid, const char* bssid, int rssi, int encryption) {
  NetworkEntry e;
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.szSsid, sizeof e.szSsid, "%s", ssid);
  std::snprintf(e.szBssid, sizeof e.szBssid, "%s", bssid);
  e.nRssi = rssi;
  e.nEncryption = encryption;
  e.nAuthMode = encryption != 0 ? 4 : 0;
  e.cChannel = 6;
  return e;
}

WirelessProfile Profile(const char* name, const char* ssid, const char* bssid, bool autoConnect) {
  WirelessProfile p;
  std::memset(&p, 0, sizeof p);
  p.wVersion = kWirelessProfileVersion;
  std::snprintf(p.szProfileName, sizeof p.szProfileName, "%s", name);
  std::snprintf(p.szSsid, sizeof p.szSsid, "%s", ssid);
  std::snprintf(p.szBssid, sizeof p.szBssid, "%s", bssid);
  p.bInUse = 1;
  p.bAutoConnect = autoConnect ? 1 : 0;
  return p;
}

// The library fills a 64 KiB buffer that starts zeroed, so an untouched buffer yields an empty
// string; the result ends at the first NUL.
std::string ScriptedJoins::TakeLog() {
  std::vector<char> text(1 << 16);
  Get<void (*)(char*, size_t)>("ScriptedTakeLog")(text.data(), text.size());
  return text.data();
}

std::vector<WirelessProfile> ScriptedJoins::StoredProfiles() {
  // The vector's size doubles as the next index to ask for: 0, 1, 2 and so on, until the library
  // answers false.
  std::vector<WirelessProfile> profiles;
  WirelessProfile p;
  while (Get<bool (*)(int, WirelessProfile*)>("ScriptedProfileAt")(int(profiles.size()), &p)) profiles.push_back(p);
  return profiles;
}

BOOL PlacingTray::Apply(DWORD message, const NOTIFYICONDATAA& data) {
  messages.push_back(message);
  // Only adding and deleting change the visibility; NIM_MODIFY just records its message and data.
  if (message == NIM_ADD) shown = true;
  if (message == NIM_DELETE) shown = false;
  last = data;
  return TRUE;
}

BOOL PlacingTray::IconRect(HWND, UINT, RECT* out) {
  if (!shown) return FALSE;
  *out = RECT{900, 700, 916, 716};
  return TRUE;
}

void TrayTest::SetUp() {
  ShellTest::SetUp();
  win32::RegisterDeviceClass(win32::kNetClassGuid, "Net");
  InstallTestNetworkCard(card_);
  SetLink(false);
  win32::SetProgramFolder("");
  library_.module = LoadLibraryA("ScriptedJoiningLibrary.dll");
  ASSERT_NE(library_.module, nullptr);
  library_.Reset();
  // These globals outlive a test, so each test starts by clearing them.
  g_bShowAll = false;
  g_bJoinedAdhoc = false;
  g_bPowerTransition = false;
  afx::SetTrayHost(&tray_);
  afx::SetTimeSource(&clock_);
}

void TrayTest::TearDown() {
  // The tray and the clock are members of the fixture, so both are unhooked before they are
  // destroyed with it.
  afx::SetTimeSource(nullptr);
  afx::SetTrayHost(nullptr);
  FreeLibrary(library_.module);
  ShellTest::TearDown();
}

namespace {

// Opens the key, creating it if absent; the caller must close it.
HKEY CardInterfaceKey() {
  HKEY key = nullptr;
  const std::string path = std::string(win32::kTcpipInterfacesKey) + "\\" + TrayTest::CardGuid();
  RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &key);
  return key;
}

void WriteDword(HKEY key, const char* name, DWORD value) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

void TrayTest::SetLink(bool up, DWORD megabits) {
  HKEY key = CardInterfaceKey();
  WriteDword(key, "MediaConnected", up ? 1 : 0);
  // The value is in units of 100 bit/s: 54 Mbit/s is stored as 540000.
  WriteDword(key, "LinkSpeed", up ? megabits * 10000 : 0);
  RegCloseKey(key);
}

void TrayTest::SetAddress(const std::string& address) {
  HKEY key = CardInterfaceKey();
  WriteDword(key, "EnableDHCP", 1);
  SetTestText(key, "DhcpIPAddress", address);
  SetTestText(key, "DhcpSubnetMask", "255.255.255.0");
  RegCloseKey(key);
}

void TrayTest::SetAutoOption(DWORD value) {
  HKEY key = nullptr;
  RegCreateKeyA(HKEY_CURRENT_USER, kOptionsKey, &key);
  WriteDword(key, kOptionAuto, value);
  RegCloseKey(key);
}

void TrayTest::Run(const std::function<void(CUtilityDlg&)>& body, const std::string& version) {
  // The version must be in the registry before RunStart, so that the program starts on the chosen
  // system.
  HKEY key = nullptr;
  RegCreateKeyA(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, &key);
  SetTestText(key, win32::kCurrentVersionValue, version);
  RegCloseKey(key);
  const StartRecord record = RunStart(folder_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    d.StatusPage().WaitForScan();
    EXPECT_TRUE(d.AdapterOpened());
    body(d);
    // A reachability check still running would post its result to a page
    // that is about to go.
    d.StatusPage().WaitForConnectionStatus();
    // Posted, not sent, so this callback returns before the exit is handled.
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  boxes_ = record.boxes;
}

// Waits for the scan it requested, so the caller can use the results at once.
void TrayTest::Scan(CUtilityDlg& d) {
  d.StatusPage().RequestScan();
  d.StatusPage().WaitForScan();
}
