// The options page over the options in the test's registry and the
// scripted adapter library: what it loads, the buttons that follow the
// changes, Apply with what it writes and sends, the one-step undo, the
// choices a system family cannot offer, and the device properties.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/desktop/shell_notify_icon.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/system/system_version.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

namespace fs = std::filesystem;

constexpr char kOptionsKey[] = "Software\\Orvane\\OrvaneWireless";

// A notification area that takes every icon.
class AcceptingTray : public afx::TrayHost {
 public:
  BOOL Apply(DWORD, const NOTIFYICONDATAA&) override { return TRUE; }
};

class OptionsPageTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    InstallTestNetworkCard({"{5A4B3C2D-1E0F-4A5B-8C7D-6E5F4A3B2C1D}",
                            "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18"});
    win32::SetProgramFolder("");
    library_ = LoadLibraryA("ScriptedClientLibrary.dll");
    ASSERT_NE(library_, nullptr);
    win32::ProcAddress<void (*)()>(library_, "ScriptedReset")();
    afx::SetTrayHost(&tray_);
  }
  void TearDown() override {
    afx::SetTrayHost(nullptr);
    ShellTest::TearDown();
  }
  void SetVersion(const char* version) {
    HKEY key = nullptr;
    RegCreateKeyA(HKEY_LOCAL_MACHINE, win32::kCurrentVersionKey, &key);
    SetTestText(key, win32::kCurrentVersionValue, version);
    RegCloseKey(key);
  }
  void SetOption(const char* name, DWORD value) {
    HKEY key = nullptr;
    RegCreateKeyA(HKEY_CURRENT_USER, kOptionsKey, &key);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  std::optional<DWORD> Option(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value;
    const LONG read = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::optional<DWORD>(value) : std::nullopt;
  }
  int ManagementCalls() { return win32::ProcAddress<int (*)(int)>(library_, "ScriptedCalls")(6); }
  int LastManagement() { return win32::ProcAddress<int (*)()>(library_, "ScriptedLastManagement")(); }

  // Runs the program with the options page in front.
  void Run(const std::function<void(CUtilityDlg&, COptionsDlg&)>& body) {
    RunStart(folder_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      d.StatusPage().WaitForScan();
      ASSERT_TRUE(d.PropertySheet()->SetActivePage(2));
      body(d, d.OptionsPage());
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
  }
  static void Click(COptionsDlg& page, UINT id) { page.SendMessage(WM_COMMAND, id, 0); }
  static bool Enabled(COptionsDlg& page, UINT id) { return page.GetDlgItem(int(id))->IsWindowEnabled(); }
  static std::string TextOf(COptionsDlg& page, UINT id) { return page.GetDlgItem(int(id))->GetWindowTextString(); }

  ProgramFolder folder_{{true, true, false, ProgramFolder::AdapterLibrary::kScripted}};
  HMODULE library_ = nullptr;
  AcceptingTray tray_;
};

TEST_F(OptionsPageTest, ApplyWritesTheChoicesAndTheUndoRestoresThem) {
  SetVersion("5.1");
  SetOption("systray", 1);
  SetOption("auto", 0);
  Run([&](CUtilityDlg& d, COptionsDlg& page) {
    EXPECT_TRUE(page.AdapterPresent());
    // The library manages the adapter (IsTrayAppActive answers 1): manager 0.
    EXPECT_EQ(page.Current(), (COptionsDlg::Choices{0, 1, 0}));
    EXPECT_FALSE(Enabled(page, IDC_OPTIONS_APPLY));
    EXPECT_FALSE(Enabled(page, IDC_OPTIONS_CANCEL));

    // A change and its return.
    Click(page, IDC_AUTO_CONNECT);
    EXPECT_TRUE(Enabled(page, IDC_OPTIONS_APPLY));
    EXPECT_TRUE(Enabled(page, IDC_OPTIONS_CANCEL));
    Click(page, IDC_AUTO_CONNECT);
    EXPECT_FALSE(Enabled(page, IDC_OPTIONS_APPLY));
    EXPECT_FALSE(Enabled(page, IDC_OPTIONS_CANCEL));

    // Apply of the tray icon off and auto-connect on, the manager unchanged.
    const bool trayBefore = d.TrayIconAdded();
    Click(page, IDC_TRAY_ICON);
    Click(page, IDC_AUTO_CONNECT);
    Click(page, IDC_OPTIONS_APPLY);
    EXPECT_EQ(ManagementCalls(), 0);
    EXPECT_EQ(Option("systray"), 0u);
    EXPECT_EQ(Option("auto"), 1u);
    EXPECT_FALSE(d.TrayIconAdded());
    EXPECT_TRUE(trayBefore);
    EXPECT_EQ(TextOf(page, IDC_OPTIONS_CANCEL), EnglishText(2052));
    EXPECT_FALSE(Enabled(page, IDC_OPTIONS_APPLY));
    EXPECT_TRUE(page.GetDlgItem(IDC_APPLIED_NOTE)->IsWindowVisible());
    EXPECT_EQ(page.Previous(), (COptionsDlg::Choices{0, 1, 0}));
    EXPECT_EQ(page.Applied(), (COptionsDlg::Choices{1, 0, 0}));

    // The undo: the registry and the tray icon as before, no manager switch.
    Click(page, IDC_OPTIONS_CANCEL);
    EXPECT_EQ(Option("systray"), 1u);
    EXPECT_EQ(Option("auto"), 0u);
    EXPECT_TRUE(d.TrayIconAdded());
    EXPECT_EQ(ManagementCalls(), 0);
    EXPECT_EQ(page.Current(), (COptionsDlg::Choices{0, 1, 0}));
    EXPECT_EQ(TextOf(page, IDC_OPTIONS_CANCEL), EnglishText(2050));

    // Windows takes the adapter, and the undo gives it back.
    Click(page, IDC_MANAGER_WINDOWS);
    Click(page, IDC_OPTIONS_APPLY);
    EXPECT_EQ(ManagementCalls(), 1);
    EXPECT_EQ(LastManagement(), 0);
    EXPECT_TRUE(d.ZeroConfigActive());
    Click(page, IDC_OPTIONS_CANCEL);
    EXPECT_EQ(ManagementCalls(), 2);
    EXPECT_EQ(LastManagement(), 1);
    // The reload asks the library again (still managing): the utility.
    EXPECT_FALSE(d.ZeroConfigActive());
  });
}

TEST_F(OptionsPageTest, WhatEachSystemOffers) {
  const struct {
    const char* version;
    bool windowsManager, deviceProperties;
  } cases[] = {{"5.1", true, true}, {"5.0", false, true}, {"4.10", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    SetVersion(c.version);
    g_hAdapterLibrary = nullptr;
    Run([&](CUtilityDlg&, COptionsDlg& page) {
      EXPECT_EQ(Enabled(page, IDC_MANAGER_WINDOWS), c.windowsManager);
      EXPECT_EQ(Enabled(page, IDC_DEVICE_PROPERTIES), c.deviceProperties);
    });
  }
}

// The device-properties button opens the system's device properties of the
// recorded adapter: rundll32.exe of the program folder with the device
// manager's command and the instance ID as one argument; without a recorded
// adapter nothing starts.
TEST_F(OptionsPageTest, DevicePropertiesStartTheDeviceManagerForTheRecordedAdapter) {
  const fs::path called = fs::path(folder_.path()) / "called";
  std::ofstream(fs::path(folder_.path()) / "rundll32.exe")
      << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> " << called.string() << "\n";
  fs::permissions(fs::path(folder_.path()) / "rundll32.exe", fs::perms::owner_all);
  // The calls recorded once `lines` of them are there, however long a busy
  // machine takes to run the program.
  auto calls = [&](size_t lines) {
    std::vector<std::string> seen;
    while (seen.size() < lines) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      seen.clear();
      std::ifstream in(called);
      for (std::string line; std::getline(in, line);) seen.push_back(line);
    }
    return seen;
  };
  auto setInstance = [&](const char* id) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    if (id)
      SetTestText(key, "PnpInstanceID", id);
    else
      RegDeleteValueA(key, "PnpInstanceID");
    RegCloseKey(key);
  };
  const std::string command = "1|devmgr.dll DeviceProperties_RunDLL /DeviceID ";
  Run([&](CUtilityDlg&, COptionsDlg& page) {
    // The search recorded the card's instance ID.
    Click(page, IDC_DEVICE_PROPERTIES);
    EXPECT_EQ(calls(1), std::vector<std::string>{command + "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18"});
    setInstance(nullptr);
    Click(page, IDC_DEVICE_PROPERTIES);
    setInstance("ROOT\\NET\\0001 ; rm -rf $HOME");
    Click(page, IDC_DEVICE_PROPERTIES);
    EXPECT_EQ(calls(2), (std::vector<std::string>{command + "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\1&18",
                                                   command + "ROOT\\NET\\0001 ; rm -rf $HOME"}));
  });
}

}  // namespace
