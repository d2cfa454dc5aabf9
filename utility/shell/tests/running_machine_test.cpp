// Tamsoview on a running machine: `tamsohost run` in its own process serves
// the brand card with three access points in range (open, WEP, WPA2), and
// Tamsoview's application object runs in this process from the build's
// program folder with the real Tamsolib and Tamsostat. On both system
// families it finds the card, opens the library for it and lists the
// access points as the machine description has them (SSID, channel,
// security), sorted by SSID, with a stored profile on its access point's
// row; a removal of the card's device through SetupAPI leads to the
// removal decision: the client API closed, the pages told, the list empty.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/afx/message_pump.h"
#include "platform/kernel/clock.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/registry.h"
#include "platform/win32/setupapi_devices.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/utility_globals.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RunningMachineTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The machine runs on real time; so do this process's waits on it.
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
  }
  void TearDown() override {
    StopHost();
    ShellTest::TearDown();
  }
  void StartHost(const char* version) {
    StopHost();
    char pattern[] = "/tmp/tamsoview-machine-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ / "root";
    std::ofstream(base_ / "demo.machine")
        << "os-version " << version << "\nroot " << root_.string()
        << "\n[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n"
           "[peer]\nname cafe\nrole access-point\nssid Corner Cafe\nchannel 1\naddress 02:AA:00:00:00:01\n"
           "[peer]\nname library\nrole access-point\nssid City Library\nchannel 6\naddress 02:AA:00:00:00:02\n"
           "security wep\nkey 0123456789\n"
           "[peer]\nname home\nrole access-point\nssid Home Network\nchannel 11\naddress 02:AA:00:00:00:03\n"
           "security wpa2-psk\nkey correct horse battery\ncapability 0x0011\n"
           "rsn-element 01 00 00 0F AC 04 01 00 00 0F AC 04 01 00 00 0F AC 02 00 00\n";
    const std::string report = (base_ / "report.txt").string(), description = (base_ / "demo.machine").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(TAMSO_HOST_PROGRAM), const_cast<char*>("run"),
                    const_cast<char*>(description.c_str()), const_cast<char*>("--for"), const_cast<char*>("300"),
                    nullptr};
    ASSERT_EQ(posix_spawn(&host_, TAMSO_HOST_PROGRAM, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 1200 && !fs::exists(root_ / "sockets" / "ndis-requests"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(root_ / "sockets" / "ndis-requests")) << ReadAll(report);
    win32::SetRegistryMachineRoot(root_.string());
    setenv("TAMSO_MACHINE_ROOT", root_.c_str(), 1);
  }
  void StopHost() {
    if (host_ > 0) {
      kill(host_, SIGINT);
      waitpid(host_, nullptr, 0);
      host_ = -1;
    }
    if (!base_.empty()) fs::remove_all(base_);
    base_.clear();
  }
  // Removes the brand card's device as the clean-up tools do; true when done.
  static bool RemoveCard() {
    GUID net{};
    DWORD count = 0;
    if (!SetupDiClassGuidsFromName("Net", &net, 1, &count) || count == 0) return false;
    HDEVINFO set = SetupDiGetClassDevs(&net, nullptr, nullptr, DIGCF_PRESENT);
    bool removed = false;
    SP_DEVINFO_DATA device;
    for (DWORD i = 0; !removed; ++i) {
      std::memset(&device, 0, sizeof device);
      device.cbSize = sizeof device;
      if (!SetupDiEnumDeviceInfo(set, i, &device)) break;
      char id[261] = {};
      if (SetupDiGetDeviceInstanceId(set, &device, id, 260, nullptr) && std::strstr(id, "VEN_7B5D&DEV_6A11"))
        removed = SetupDiCallClassInstaller(DIF_REMOVE, set, &device) != FALSE;
    }
    SetupDiDestroyDeviceInfoList(set);
    return removed;
  }

  // The three access points listed as the description has them, and a
  // profile stored through the library for one of them.
  void ListsTheAccessPoints(CYourConnectionDlg& page);

  fs::path base_, root_;
  pid_t host_ = -1;
};

TEST_F(RunningMachineTest, FindsTheCardListsTheAccessPointsAndDecidesItsRemoval) {
  // On the 9x family the library answers no networks for the driver
  // instance it is opened with, so only the binding and the removal are
  // looked at there.
  const struct {
    const char* version;
    size_t cardLength;  // of CurCard: the interface GUID, or the driver instance
    bool lists;
  } families[] = {{"5.1", 38, true}, {"4.10", 4, false}};
  for (const auto& family : families) {
    SCOPED_TRACE(family.version);
    StartHost(family.version);
    if (HasFatalFailure()) return;
    g_hAdapterLibrary = nullptr;
    // The checks end early on a fatal failure; the program ends in any case.
    auto check = [&](CUtilityDlg& d) {
      CYourConnectionDlg& page = d.StatusPage();
      EXPECT_TRUE(d.AdapterOpened());
      EXPECT_EQ(d.CurrentCard().size(), family.cardLength);
      EXPECT_TRUE(FamilyFlagF);
      EXPECT_EQ(win32::ResolveModulePath("Tamsolib.dll").empty(), false);
      if (family.lists) ListsTheAccessPoints(page);
      if (HasFatalFailure()) return;

      // The card's device goes: the removal broadcast finds it gone.
      ASSERT_TRUE(RemoveCard());
      d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
      page.WaitForScan();
      EXPECT_FALSE(d.AdapterOpened());
      EXPECT_TRUE(d.UserDisconnected());
      EXPECT_FALSE(page.AdapterPresent());
      EXPECT_FALSE(d.OptionsPage().AdapterPresent());
      EXPECT_TRUE(page.NetworkRows().empty());
      EXPECT_TRUE(page.LooksUpFindNetworks());
    };
    RunStart(BuildProgramFolder(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      check(d);
      d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);  // the full exit closes the library
    });
    // The library leaves the 802.1X SDK's event thread running when it is
    // closed; end it as the process's last user of the SDK.
    if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
    StopHost();
  }
}

void RunningMachineTest::ListsTheAccessPoints(CYourConnectionDlg& page) {
  // The first scan runs at the adapter's arrival; rescan until all three are heard.
  bool listed = afx::PumpUntil(
      [&] {
        if (page.NetworkRows().size() >= 3) return true;
        page.OnRefresh();
        return false;
      },
      60000);
  page.WaitForScan();
  ASSERT_TRUE(listed) << page.NetworkRows().size() << " rows";
  const struct {
    const char* ssid;
    const char* bssid;
    int channel;
    bool secured;
  } expected[] = {{"City Library", "02:AA:00:00:00:02", 6, true},
                  {"Corner Cafe", "02:AA:00:00:00:01", 1, false},
                  {"Home Network", "02:AA:00:00:00:03", 11, true}};
  ASSERT_EQ(page.NetworkRows().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].ssid);
    const NetworkRow& row = page.NetworkRows()[i];
    EXPECT_EQ(row.strSsid, expected[i].ssid);
    EXPECT_STREQ(row.szBssid, expected[i].bssid);
    EXPECT_EQ(row.cChannel, expected[i].channel);
    EXPECT_EQ(row.nEncryption != 0, expected[i].secured);
    EXPECT_GT(row.nRssi, 0);
    EXPECT_EQ(row.strProfileName, "-");
  }

  // A profile stored through the library for the café's access point.
  WirelessProfile profile;
  std::memset(&profile, 0, sizeof profile);
  profile.wVersion = kWirelessProfileVersion;
  std::strcpy(profile.szProfileName, "Cafe");
  std::strcpy(profile.szSsid, "Corner Cafe");
  std::strcpy(profile.szBssid, "02:aa:00:00:00:01");
  profile.bInUse = 1;
  auto addProfile = win32::ProcAddress<AddProfileFn>(g_hAdapterLibrary, "AddProfile");
  ASSERT_NE(addProfile, nullptr);
  EXPECT_EQ(addProfile(g_hClientApi, &profile), 1);
  page.RequestScan();
  page.WaitForScan();
  ASSERT_EQ(page.NetworkRows().size(), 3u);
  EXPECT_EQ(page.NetworkRows()[1].strProfileName, "Cafe");
}

}  // namespace
