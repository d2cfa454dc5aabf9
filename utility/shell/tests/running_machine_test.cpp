// Tamsoview on a running machine: `tamsohost run` in its own process serves
// the brand card with three access points in range (open, WEP, WPA2), and
// Tamsoview's application object runs in this process from the build's
// program folder with the real Tamsolib and Tamsostat. On both system
// families (the 9x one through the packet VxD) it finds the card, opens
// the library for it and lists the access points as the machine
// description has them (SSID, BSSID, channel, a signal, the cipher and
// authentication classes), sorted by SSID, with a stored profile on its
// access point's row, and joining the open network brings the card's link up as IP
// Helper reports it; an access point switched off is gone after a later
// scan; the card pulled out (NT family) or its device removed through
// SetupAPI (9x family) leads to the removal decision: the client API
// closed, the pages told, the list empty. A hidden network named to the
// card before its access point is on the air is joined once that access
// point answers.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "platform/afx/windows/widget_access.h"
#include "machine/air/testing/tshark_judge.h"
#include "hostlink/oid_client.h"
#include "platform/afx/messages/device_watch.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/desktop/shell_notify_icon.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/tests/program_wait.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setupapi/setupapi_devices.h"
#include "utility/profiles/confirm_dlgs.h"
#include "utility/profiles/my_connections.h"
#include "utility/shell/app/tamsoview_resources.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/controls/menu_xp.h"
#include "utility/shell/options_page/options_dlg.h"
#include "utility/shell/tests/running_host_fixture.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/support/diagnostics/diagnostics_dlg.h"

namespace {

namespace fs = std::filesystem;

// The open, the WEP and the WPA2 access point of every machine here.
const std::string kThreeAccessPoints =
    "[peer]\nname cafe\nrole access-point\nssid Corner Cafe\nchannel 1\naddress 02:AA:00:00:00:01\n"
    "[peer]\nname library\nrole access-point\nssid City Library\nchannel 6\naddress 02:AA:00:00:00:02\n"
    "security wep\nkey 0123456789\n"
    "[peer]\nname home\nrole access-point\nssid Home Network\nchannel 11\naddress 02:AA:00:00:00:03\n"
    "security wpa2-psk\nkey correct horse battery\ncapability 0x0011\n"
    "rsn-element 01 00 00 0F AC 04 01 00 00 0F AC 04 01 00 00 0F AC 02 00 00\n";

// The system tray as the user sees it: the icon and tip of each change,
// in order (the UI thread and the page's workers both change it).
class WatchedTray : public afx::TrayHost {
 public:
  BOOL Apply(DWORD, const NOTIFYICONDATAA& data) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (data.uFlags & NIF_ICON) icon_ = data.hIcon;
    if (data.uFlags & NIF_TIP) tip_ = data.szTip;
    icons_.push_back(icon_);
    return TRUE;
  }
  HICON Icon() {
    std::lock_guard<std::mutex> hold(lock_);
    return icon_;
  }
  std::string Tip() {
    std::lock_guard<std::mutex> hold(lock_);
    return tip_;
  }
  // The icons shown from change `from` on.
  std::vector<HICON> IconsSince(size_t from) {
    std::lock_guard<std::mutex> hold(lock_);
    return {icons_.begin() + static_cast<std::ptrdiff_t>(std::min(from, icons_.size())), icons_.end()};
  }
  size_t Changes() {
    std::lock_guard<std::mutex> hold(lock_);
    return icons_.size();
  }

 private:
  std::mutex lock_;
  HICON icon_ = nullptr;
  std::string tip_;
  std::vector<HICON> icons_;
};

class RunningMachineTest : public RunningHostTest {
 protected:
  void SetUp() override {
    RunningHostTest::SetUp();
    // The machine runs on real time; so do this process's waits on it.
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    // The tests join the networks themselves.
    HoldConnectionChecks();
  }
  void TearDown() override {
    afx::SetTrayHost(nullptr);
    RunningHostTest::TearDown();
  }
  // The machine of `version` with the open, the WEP and the WPA2 access
  // point, and `morePeers`, with a host running it.
  void StartHost(const char* version, const std::string& morePeers = "") {
    PrepareMachine(version, morePeers);
    SpawnHost();
  }
  // That machine's folder and description, with no host running it yet.
  void PrepareMachine(const char* version, const std::string& morePeers = "") {
    RunningHostTest::PrepareMachine("tamsoview-machine-run", version, kThreeAccessPoints + morePeers, 300);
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

  // Scans until the three access points are in the list.
  void HearsTheThreeAccessPoints(CYourConnectionDlg& page);
  // The three access points listed as the description has them, and a
  // profile stored through the library for one of them.
  void ListsTheAccessPoints(CYourConnectionDlg& page);
  // The library's access point switched off is gone from the list after a
  // later scan; the other two stay.
  void LosesTheAccessPointSwitchedOff(CYourConnectionDlg& page);
  // A request to the running host; true when it was done.
  bool Ask(const std::function<hostlink::OidReply(hostlink::OidClient&)>& request) {
    hostlink::OidClient client;
    std::string error;
    if (!client.Connect(root_, error)) return false;
    const hostlink::OidReply reply = request(client);
    return reply.sent && reply.result == hostlink::kOidRequestDone;
  }
  // The user lets this utility manage the adapter (as the options page
  // does): the library takes it from the system's wireless service.
  static void ManageTheAdapter(CUtilityDlg& d) {
    auto manage = win32::ProcAddress<SetManagementAppFn>(g_hAdapterLibrary, "SetManagementApp");
    ASSERT_NE(manage, nullptr);
    int utility = 1;
    EXPECT_EQ(manage(g_hClientApi, &utility), 1);
    d.SendMessage(WM_ZERO_CONFIG_STATE, 0, 0);
  }
  static constexpr uint32_t kCardSlot = 3;
};

TEST_F(RunningMachineTest, FindsTheCardListsTheAccessPointsAndDecidesItsRemoval) {
  // The 9x family opens the library with the card's driver instance and
  // reaches the driver through the packet VxD; it lists the same networks.
  const struct {
    const char* version;
    size_t cardLength;  // of CurCard: the interface GUID, or the driver instance
    bool pulled;  // the card is pulled out (surprise removal), else its device removed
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
      // The three pages were told that the adapter arrived.
      EXPECT_TRUE(page.AdapterPresent());
      EXPECT_TRUE(d.ProfilesPage().AdapterPresent());
      EXPECT_TRUE(d.OptionsPage().AdapterPresent());
      EXPECT_EQ(win32::ResolveModulePath("Tamsolib.dll").empty(), false);
      ManageTheAdapter(d);
      ListsTheAccessPoints(page);
      if (HasFatalFailure()) return;
      LosesTheAccessPointSwitchedOff(page);
      if (HasFatalFailure()) return;

      // The card's device goes, pulled out or removed: the removal
      // broadcast finds it gone.
      if (family.pulled) {
        ASSERT_TRUE(Ask([](hostlink::OidClient& c) { return c.PullCard(kCardSlot); }));
      } else {
        ASSERT_TRUE(RemoveCard());
      }
      d.SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
      page.WaitForScan();
      EXPECT_FALSE(d.AdapterOpened());
      EXPECT_TRUE(d.UserDisconnected());
      EXPECT_FALSE(page.AdapterPresent());
      EXPECT_FALSE(d.ProfilesPage().AdapterPresent());
      EXPECT_FALSE(d.OptionsPage().AdapterPresent());
      EXPECT_TRUE(page.NetworkRows().empty());
      EXPECT_TRUE(page.LooksUpFindNetworks());
    };
    RunStart(program_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      check(d);
      d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);  // the full exit closes the library
    });
    // The library leaves the 802.1X SDK's event thread running when it is
    // closed; end it as the process's last user of the SDK.
    if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
    StopHost();
  }
}

// The status page connects to the open access point chosen in its list (a
// new profile stored for it), shows it as the current connection, stamps
// the profile's last use once the join is told, and
// leaves it again through Disconnect and its confirmation; tshark finds
// the card's association with that access point and then its
// disassociation on the air.
TEST_F(RunningMachineTest, ConnectsToTheOpenAccessPointFromTheListAndDisconnects) {
  StartHost("5.1");
  if (HasFatalFailure()) return;
  g_hAdapterLibrary = nullptr;
  const std::string capture = (root_ / "air.pcap").string();
  RunStart(program_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    CYourConnectionDlg& page = d.StatusPage();
    auto connect = [&] {
      ManageTheAdapter(d);
      if (HasFatalFailure()) return;
      HearsTheThreeAccessPoints(page);
      if (HasFatalFailure()) return;
      int cafe = -1;
      for (size_t i = 0; i < page.NetworkRows().size(); ++i)
        if (page.NetworkRows()[i].strSsid == "Corner Cafe") cafe = int(i);
      ASSERT_GE(cafe, 0);
      page.NetworkList().SetItemState(cafe, LVIS_SELECTED, LVIS_SELECTED);
      page.SendMessage(WM_COMMAND, IDC_CONNECT, 0);
      EXPECT_EQ(d.JoinedProfileName(), "Corner Cafe");
      const bool shown = afx::PumpUntil(
          [&] {
            page.UpdateCurrentBSSStatus();
            return page.SsidText() == "Corner Cafe";
          },
          afx::kNoTimeLimit);
      ASSERT_TRUE(shown);
      EXPECT_EQ(page.GetDlgItem(1056)->GetWindowTextString(), "Corner Cafe");
      EXPECT_EQ(page.BssidText(), "02:AA:00:00:00:01");
      EXPECT_EQ(page.SecurityText(), EnglishText(2200));
      EXPECT_FALSE(page.Secured());
      EXPECT_GE(page.SignalLevel(), 1);
      EXPECT_TRUE(page.GetDlgItem(IDC_DISCONNECT)->IsWindowEnabled());
      EXPECT_TRUE(page.Connected());
      // The join's notice, when its time comes, gives the joined profile its
      // last-connection time ("Last used").
      ASSERT_TRUE(afx::PumpUntil([&] { return d.PendingJoinNotice() == -1; }, afx::kNoTimeLimit));
      d.ProfilesPage().RefreshProfileList();
      int64_t lastUsed = -1;
      for (const ConnectionRow& row : d.ProfilesPage().Rows())
        if (row.strProfileName == "Corner Cafe") lastUsed = row.tLastConnected;
      EXPECT_GT(lastUsed, 0);

      // The diagnostics show what the card answers: its station address, and
      // the frames sent and received as its statistics count them (read
      // again on the dialog's timer until both agree at one moment).
      {
        auto statistic = [&](uint32_t oid) -> int64_t {
          hostlink::OidClient client;
          std::string error;
          if (!client.Connect(root_, error)) return -1;
          const hostlink::OidReply reply = client.Query(kCardSlot, oid, 8);
          if (!reply.sent || reply.result != hostlink::kOidRequestDone || reply.status != 0 || reply.data.size() < 4)
            return -1;
          uint32_t low = 0;
          std::memcpy(&low, reply.data.data(), 4);
          return low;
        };
        hostlink::OidClient client;
        std::string error;
        ASSERT_TRUE(client.Connect(root_, error)) << error;
        const hostlink::OidReply address = client.Query(kCardSlot, OID_802_3_CURRENT_ADDRESS, 6);
        ASSERT_TRUE(address.sent && address.data.size() == 6);
        char station[18];
        std::snprintf(station, sizeof station, "%02X:%02X:%02X:%02X:%02X:%02X", address.data[0], address.data[1],
                      address.data[2], address.data[3], address.data[4], address.data[5]);
        CAdvancedDlg diagnostics;
        ASSERT_TRUE(diagnostics.Create(IDD_DIAGNOSTICS));
        ASSERT_TRUE(afx::PumpUntil([&] { return !diagnostics.ReadingAddresses(); }, afx::kNoTimeLimit));
        auto text = [&](int id) { return diagnostics.GetDlgItem(id)->GetWindowTextString(); };
        std::string sent, received, wanted[2];
        const bool agreed = afx::PumpUntil(
            [&] {
              sent = text(1119), received = text(1120);
              const int64_t out = statistic(OID_GEN_DIRECTED_FRAMES_XMIT) + statistic(OID_GEN_MULTICAST_FRAMES_XMIT) +
                                  statistic(OID_GEN_BROADCAST_FRAMES_XMIT);
              wanted[0] = std::to_string(out), wanted[1] = std::to_string(statistic(OID_GEN_DIRECTED_FRAMES_RCV));
              return sent == wanted[0] && received == wanted[1] && text(1121) == station;
            },
            afx::kNoTimeLimit);
        EXPECT_TRUE(agreed);
        EXPECT_NE(sent, "0") << "the join's frames are counted";
        EXPECT_EQ(text(1121), station);
        diagnostics.SendMessage(WM_CLOSE, 0, 0);
        diagnostics.DestroyWindow();
      }

      // Disconnect asks about the profile stored for it; confirmed, the card leaves.
      bool asked = false;
      std::function<void()> answer = [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          const QVariant handle = widget->property(afx::kHandleProperty);
          if (!handle.isValid()) continue;
          auto* dialog = dynamic_cast<CDisconnectDlg*>(CWnd::FromHandle(reinterpret_cast<HWND>(handle.value<qulonglong>())));
          if (dialog != nullptr && dialog->InModalLoop()) {
            asked = true;
            dialog->SendMessage(WM_COMMAND, IDOK, 0);
            return;
          }
        }
        QTimer::singleShot(0, answer);
      };
      QTimer::singleShot(0, answer);
      page.SendMessage(WM_COMMAND, IDC_DISCONNECT, 0);
      EXPECT_TRUE(asked);
      const bool left = afx::PumpUntil(
          [&] {
            page.UpdateCurrentBSSStatus();
            return page.SsidText().empty();
          },
          afx::kNoTimeLimit);
      EXPECT_TRUE(left);
      EXPECT_EQ(page.GetDlgItem(1056)->GetWindowTextString(), EnglishText(2199));
      EXPECT_FALSE(page.GetDlgItem(IDC_DISCONNECT)->IsWindowEnabled());
    };
    connect();
    d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
  });
  if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
  // The air as the host captured it, judged once the host has ended.
  EndHost();
  if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not available";
  const auto frames = machine::air::testing::TsharkFields(
      capture, {"frame.number", "wlan.fc.type_subtype"},
      "wlan.bssid == 02:aa:00:00:00:01 && (wlan.fc.type_subtype == 0x0000 || wlan.fc.type_subtype == 0x0001 || "
      "wlan.fc.type_subtype == 0x000a)");
  int association = -1, associated = -1, disassociation = -1;
  for (const auto& row : frames) {
    const int number = std::stoi(row[0]);
    if (row[1] == "0x0000" && association < 0) association = number;
    if (row[1] == "0x0001" && associated < 0) associated = number;
    if (row[1] == "0x000a") disassociation = number;
  }
  EXPECT_GT(association, 0) << "no association request to the cafe";
  EXPECT_GT(associated, association) << "no association response";
  EXPECT_GT(disassociation, associated) << "no disassociation after the association";
}

// The café's access point leaves the air while the card is connected to
// it: once the card's link supervision reports the medium disconnected,
// the status line says so, the page counts itself not connected (its next
// reachability check leaves the tray at no connection, with no tips for a
// connection), and the tray icon and tip show no connection. A second
// access point of the same SSID then comes on the air: the card joins it
// by itself and the page, the icon and the tip show the new link.
TEST_F(RunningMachineTest, FollowsALostLinkAndTheCardsNextOne) {
  StartHost("5.1",
            "[peer]\nname cafe-two\nrole access-point\nssid Corner Cafe\nchannel 3\naddress 02:AA:00:00:00:04\n"
            "on-air no\n");
  if (HasFatalFailure()) return;
  WatchedTray tray;
  afx::SetTrayHost(&tray);
  g_hAdapterLibrary = nullptr;
  const std::string notConnected = EnglishText(2199), noConnectionTip = EnglishText(2216);
  RunStart(program_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    CYourConnectionDlg& page = d.StatusPage();
    auto statusLine = [&] { return page.GetDlgItem(1056)->GetWindowTextString(); };
    auto body = [&] {
      ManageTheAdapter(d);
      if (HasFatalFailure()) return;
      HearsTheThreeAccessPoints(page);
      if (HasFatalFailure()) return;
      int cafe = -1;
      for (size_t i = 0; i < page.NetworkRows().size(); ++i)
        if (page.NetworkRows()[i].strSsid == "Corner Cafe") cafe = int(i);
      ASSERT_GE(cafe, 0);
      page.NetworkList().SetItemState(cafe, LVIS_SELECTED, LVIS_SELECTED);
      page.SendMessage(WM_COMMAND, IDC_CONNECT, 0);
      // Joined: the join notice refreshes the page, its check sets the tray.
      const bool joined = afx::PumpUntil(
          [&] {
            return statusLine() == "Corner Cafe" && page.Connected() && tray.Icon() != nullptr &&
                   tray.Icon() != AfxLoadIcon(IDI_TRAY_NO_CONNECTION);
          },
          afx::kNoTimeLimit);
      ASSERT_TRUE(joined) << statusLine();
      EXPECT_EQ(page.BssidText(), "02:AA:00:00:00:01");

      // The access point leaves; the supervision reports the loss and the
      // status thread hands it to the main dialog.
      ASSERT_TRUE(Ask([](hostlink::OidClient& c) { return c.SwitchOffAccessPoint("cafe"); }));
      const bool lost = afx::PumpUntil(
          [&] { return d.ConnectionLost() && statusLine() == notConnected; }, afx::kNoTimeLimit);
      ASSERT_TRUE(lost) << statusLine();
      EXPECT_FALSE(page.Connected());
      EXPECT_FALSE(page.GetDlgItem(IDC_DISCONNECT)->IsWindowEnabled());
      EXPECT_EQ(page.SsidText(), "");
      // A reachability check after the loss (the user's Refresh starts one,
      // as the page's own timers do) keeps the tray at no connection.
      page.WaitForConnectionStatus();
      const size_t before = tray.Changes();
      page.SendMessage(WM_COMMAND, IDC_REFRESH, 0);
      ASSERT_TRUE(afx::PumpUntil([&] { return page.CheckingStatus(); }, afx::kNoTimeLimit));
      page.WaitForConnectionStatus();
      page.WaitForScan();
      const std::vector<HICON> icons = tray.IconsSince(before);
      ASSERT_FALSE(icons.empty());
      for (HICON icon : icons) EXPECT_EQ(icon, AfxLoadIcon(IDI_TRAY_NO_CONNECTION));
      EXPECT_EQ(tray.Icon(), AfxLoadIcon(IDI_TRAY_NO_CONNECTION));
      d.SendMessage(WM_TRAY_NOTIFY, 0, WM_MOUSEMOVE);
      EXPECT_EQ(tray.Tip(), noConnectionTip);
      EXPECT_EQ(statusLine(), notConnected);

      // The second access point of the SSID comes on the air: the card's
      // reconnect attempts find it, and the page follows the new link.
      ASSERT_TRUE(Ask([](hostlink::OidClient& c) { return c.SwitchOnAccessPoint("cafe-two"); }));
      const bool rejoined = afx::PumpUntil(
          [&] {
            return statusLine() == "Corner Cafe" && page.BssidText() == "02:AA:00:00:00:04" && page.Connected() &&
                   tray.Icon() != AfxLoadIcon(IDI_TRAY_NO_CONNECTION);
          },
          afx::kNoTimeLimit);
      ASSERT_TRUE(rejoined) << statusLine() << " " << page.BssidText();
      EXPECT_TRUE(page.GetDlgItem(IDC_DISCONNECT)->IsWindowEnabled());
      d.SendMessage(WM_TRAY_NOTIFY, 0, WM_MOUSEMOVE);
      EXPECT_EQ(tray.Tip().rfind("Network: Corner Cafe\n", 0), 0u) << tray.Tip();
    };
    body();
    d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
  });
  if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
  EndHost();
}

// A network whose access point hides its SSID (empty in its beacons, no
// answer to a probe for any network) is named to the card before that
// access point is on the air: the card keeps looking for it by name, and
// once the access point comes on the air the card is connected to it.
TEST_F(RunningMachineTest, AHiddenNetworkNamedBeforeItIsOnTheAirIsJoinedOnceItAnswers) {
  StartHost("5.1",
            "[peer]\nname hidden\nrole access-point\nssid Back Room\nchannel 9\naddress 02:AA:00:00:00:05\n"
            "hide-ssid empty\nanswer-wildcard no\non-air no\n");
  if (HasFatalFailure()) return;
  constexpr uint32_t kSsidOid = 0x0D010102, kBssidOid = 0x0D010101, kMediaStatusOid = 0x00010114;
  const std::string ssid = "Back Room";
  std::vector<uint8_t> record(4 + 32, 0);
  record[0] = uint8_t(ssid.size());
  std::memcpy(record.data() + 4, ssid.data(), ssid.size());
  ASSERT_TRUE(Ask([&](hostlink::OidClient& c) { return c.Set(kCardSlot, kSsidOid, record); }));
  ASSERT_TRUE(Ask([](hostlink::OidClient& c) { return c.SwitchOnAccessPoint("hidden"); }));
  std::vector<uint8_t> bssid;
  auto connected = [&] {
    hostlink::OidClient client;
    std::string error;
    if (!client.Connect(root_, error)) return false;
    const hostlink::OidReply status = client.Query(kCardSlot, kMediaStatusOid, 4);
    if (!status.sent || status.result != hostlink::kOidRequestDone || status.data.size() < 4) return false;
    if (status.data[0] != 0 || status.data[1] != 0 || status.data[2] != 0 || status.data[3] != 0) return false;
    bssid = client.Query(kCardSlot, kBssidOid, 6).data;
    return true;
  };
  // However long the card's next look for the network takes.
  const bool joined = tamso_testing::WaitWhileRunning(host_, connected);
  ASSERT_TRUE(joined) << HostReport();
  EXPECT_EQ(bssid, (std::vector<uint8_t>{0x02, 0xAA, 0x00, 0x00, 0x00, 0x05}));
  EndHost();
}

// A user starts Tamsoview before its machine runs: with the socket file
// and devices a killed host (kill -9) left behind, which no longer answer,
// and with no machine yet. Tamsoview exits from its tray there, its client
// API not open (the first case runs before any OpenAPI of this process
// succeeded, when nothing was ever started for the exit to wait on).
// Started again, it takes up the card once a host runs the machine, lists
// its networks, and exits from its tray with the client API open. Each
// exit's real time is recorded (exit_*_ms), not judged.
TEST_F(RunningMachineTest, TakesUpTheCardOfAMachineStartedLaterAndExitsInEveryState) {
  // The client API's own answer: 1 while open, -1 while not.
  auto radioAnswer = [] {
    auto isRadioActive = g_hAdapterLibrary != nullptr
                             ? win32::ProcAddress<int (*)(TamsoApiHandle, uint8_t*)>(g_hAdapterLibrary, "IsRadioActive")
                             : nullptr;
    uint8_t active = 0;
    return isRadioActive != nullptr ? isRadioActive(g_hClientApi, &active) : -1;
  };
  auto exitFromTheTray = [&](CUtilityDlg& d, const std::string& state) {
    const auto before = std::chrono::steady_clock::now();
    d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
    const auto took = std::chrono::steady_clock::now() - before;
    RecordProperty("exit_" + state + "_ms",
                   int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_EQ(radioAnswer(), -1);  // closed, or never open
  };
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "a killed host's socket and devices" : "no machine yet");
    const std::string name = killed ? "after_kill" : "before_start";
    PrepareMachine("5.1");
    if (killed) {
      SpawnHost();
      if (HasFatalFailure()) return;
      KillHost();
      ASSERT_TRUE(fs::exists(root_ / "sockets" / "ndis-requests"));
    }
    afx::StartDeviceWatch();
    g_hAdapterLibrary = nullptr;
    RunStart(program_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      EXPECT_EQ(radioAnswer(), -1);
      // A library bound to the card the killed host left listed.
      EXPECT_EQ(g_hAdapterLibrary != nullptr, killed);
      exitFromTheTray(d, "closed_" + name);
    });
    g_hAdapterLibrary = nullptr;
    RunStart(program_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      auto body = [&] {
        SpawnHost();
        if (HasFatalFailure()) return;
        // The watch tells of the card's arrival; the dialog opens it.
        ASSERT_TRUE(afx::PumpUntil([&] { return radioAnswer() == 1; }, afx::kNoTimeLimit));
        EXPECT_TRUE(d.AdapterOpened());
        ManageTheAdapter(d);
        HearsTheThreeAccessPoints(d.StatusPage());
      };
      body();
      exitFromTheTray(d, "open_" + name);
    });
    afx::StopDeviceWatch();
    if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
    StopHost();
  }
}

// Who manages the adapter, as the options page shows it and changes it with
// the user's clicks: a new card on XP is the system's wireless service's
// (its per-interface flag set, the profile page locked); the user chooses
// Tamsoview and applies, and the flag is cleared, the page shows Tamsoview
// when shown again and the profile page is usable; choosing Windows again
// sets the flag and locks the profile page.
TEST_F(RunningMachineTest, TheOptionsPageShowsAndChangesWhoManagesTheAdapter) {
  StartHost("5.1");
  if (HasFatalFailure()) return;
  auto managedBySystem = [] {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return -1;
    std::vector<IP_ADAPTER_INFO> list(size / sizeof(IP_ADAPTER_INFO) + 1);
    if (GetAdaptersInfo(list.data(), &size) != ERROR_SUCCESS) return -1;
    const std::string key = std::string("Software\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\") + list[0].AdapterName;
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return -1;
    DWORD flags = 0, length = sizeof flags;
    const LONG read = RegQueryValueExA(h, "ControlFlags", nullptr, nullptr, reinterpret_cast<BYTE*>(&flags), &length);
    RegCloseKey(h);
    return read == ERROR_SUCCESS ? ((flags & 0x8000) != 0 ? 1 : 0) : -1;
  };
  auto click = [](CWnd& page, UINT id) {
    auto* button = qobject_cast<QAbstractButton*>(page.GetDlgItem(int(id))->GetWidget());
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
  };
  // The options page shown again: the manager it reads then.
  auto shownManager = [](CUtilityDlg& d) {
    EXPECT_TRUE(d.PropertySheet()->SetActivePage(0));
    EXPECT_TRUE(d.PropertySheet()->SetActivePage(2));
    return d.OptionsPage().Current().nManager;
  };
  auto profilesUsable = [](CUtilityDlg& d) {
    EXPECT_TRUE(d.PropertySheet()->SetActivePage(1));
    return d.ProfilesPage().GetDlgItem(IDC_PROFILE_NEW)->IsWindowEnabled() != FALSE;
  };
  g_hAdapterLibrary = nullptr;
  RunStart(BuildProgramFolder(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    auto body = [&] {
      ASSERT_TRUE(d.OptionsPage().AdapterPresent());
      EXPECT_EQ(managedBySystem(), 1);
      EXPECT_EQ(shownManager(d), 1) << "Windows";
      EXPECT_FALSE(profilesUsable(d));

      EXPECT_EQ(shownManager(d), 1);
      click(d.OptionsPage(), IDC_MANAGER_UTILITY);
      click(d.OptionsPage(), IDC_OPTIONS_APPLY);
      EXPECT_EQ(managedBySystem(), 0);
      EXPECT_FALSE(d.ZeroConfigActive());
      EXPECT_EQ(shownManager(d), 0) << "Tamsoview";
      EXPECT_TRUE(profilesUsable(d));

      EXPECT_EQ(shownManager(d), 0);
      click(d.OptionsPage(), IDC_MANAGER_WINDOWS);
      click(d.OptionsPage(), IDC_OPTIONS_APPLY);
      EXPECT_EQ(managedBySystem(), 1);
      EXPECT_EQ(shownManager(d), 1);
      EXPECT_FALSE(profilesUsable(d));
    };
    body();
    d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
  });
  if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
}

// A machine whose installer asked for the first-run hand-over ("IsFirstTime"
// 1): Tamsoview manages the card from its start, as the options page shows,
// and the tray's Networks sub-menu lists the networks in range without the
// user changing anything.
TEST_F(RunningMachineTest, AfterTheFirstRunHandOverTheTrayListsTheNetworksFromTheStart) {
  StartHost("5.1");
  if (HasFatalFailure()) return;
  HKEY options = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Orvane\\OrvaneWireless", &options), ERROR_SUCCESS);
  RegSetValueExA(options, "IsFirstTime", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  RegCloseKey(options);
  g_hAdapterLibrary = nullptr;
  RunStart(BuildProgramFolder(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    auto body = [&] {
      ASSERT_TRUE(d.OptionsPage().AdapterPresent());
      EXPECT_FALSE(d.ZeroConfigActive());
      EXPECT_TRUE(d.PropertySheet()->SetActivePage(2));
      EXPECT_EQ(d.OptionsPage().Current().nManager, 0) << "Tamsoview";
      // The page's own scans, on its timers; the menu as a right click builds it.
      std::vector<std::string> listed;
      ASSERT_TRUE(afx::PumpUntil(
          [&] {
            delete d.BuildTrayMenu();
            listed.clear();
            for (const NetworkEntry& entry : d.TrayMenuNetworks()) listed.push_back(entry.szSsid);
            return listed.size() == 3;
          },
          afx::kNoTimeLimit));
      EXPECT_EQ(listed, (std::vector<std::string>{"City Library", "Corner Cafe", "Home Network"}));
    };
    body();
    d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
  });
  if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
}

// The profile order buttons: the user selects the last of three profiles
// stored through the library and clicks the up button; the list shows the
// new order, and after a restart of Tamsoview (started in a folder of its
// own, where its order file lies) the list comes back in that order.
TEST_F(RunningMachineTest, TheOrderButtonsMoveProfilesAndTheOrderHoldsAfterARestart) {
  StartHost("5.1");
  if (HasFatalFailure()) return;
  ProgramFolder startedIn({true, true, false, ProgramFolder::AdapterLibrary::kNone, ProgramFolder::Presence::kReal});
  auto names = [](CMyConnections& profiles) {
    std::vector<std::string> shown;
    for (const ConnectionRow& row : profiles.Rows()) shown.push_back(row.strProfileName);
    return shown;
  };
  auto showProfiles = [](CUtilityDlg& d) -> CMyConnections& {
    EXPECT_TRUE(d.PropertySheet()->SetActivePage(1));
    d.ProfilesPage().RefreshProfileList();
    return d.ProfilesPage();
  };
  std::vector<std::string> moved;
  g_hAdapterLibrary = nullptr;
  RunStart(
      program_.path(), {"Tamsoview"},
      [&](CUtilityDlg& d) {
        auto body = [&] {
          // The list is the user's while this utility manages the adapter.
          ManageTheAdapter(d);
          auto addProfile = win32::ProcAddress<AddProfileFn>(g_hAdapterLibrary, "AddProfile");
          ASSERT_NE(addProfile, nullptr);
          for (const char* name : {"Attic", "Basement", "Cellar"}) {
            WirelessProfile profile;
            std::memset(&profile, 0, sizeof profile);
            profile.wVersion = kWirelessProfileVersion;
            std::strcpy(profile.szProfileName, name);
            std::strcpy(profile.szSsid, name);
            profile.bInUse = 1;
            ASSERT_EQ(addProfile(g_hClientApi, &profile), 1);
          }
          CMyConnections& profiles = showProfiles(d);
          const std::vector<std::string> before = names(profiles);
          ASSERT_EQ(before.size(), 3u);
          profiles.ProfileList().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
          auto* up = qobject_cast<QAbstractButton*>(profiles.GetDlgItem(IDC_PROFILE_UP)->GetWidget());
          ASSERT_NE(up, nullptr);
          ASSERT_TRUE(up->isEnabled());
          up->click();
          moved = {before[0], before[2], before[1]};
          EXPECT_EQ(names(profiles), moved);
          profiles.RefreshProfileList();  // a later refresh keeps it
          EXPECT_EQ(names(profiles), moved);
        };
        body();
        d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
      },
      startedIn.path());
  ASSERT_EQ(moved.size(), 3u);
  g_hAdapterLibrary = nullptr;
  RunStart(
      program_.path(), {"Tamsoview"},
      [&](CUtilityDlg& d) {
        EXPECT_EQ(names(showProfiles(d)), moved);
        d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
      },
      startedIn.path());
  if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
}

void RunningMachineTest::HearsTheThreeAccessPoints(CYourConnectionDlg& page) {
  // The first scan runs at the adapter's arrival; rescan until all three are heard.
  bool listed = afx::PumpUntil(
      [&] {
        page.WaitForScan();
        if (page.NetworkRows().size() >= 3) return true;
        page.OnRefresh();
        return false;
      },
      afx::kNoTimeLimit);
  page.WaitForScan();
  ASSERT_TRUE(listed) << page.NetworkRows().size() << " rows, zero config " << page.ZeroConfigActive();
}

void RunningMachineTest::ListsTheAccessPoints(CYourConnectionDlg& page) {
  HearsTheThreeAccessPoints(page);
  if (HasFatalFailure()) return;
  const struct {
    const char* ssid;
    const char* bssid;
    int channel;
    // The cipher and authentication classes: none (0, 0), privacy
    // without WPA (1, 1), and for the WPA2 network its RSN element's
    // CCMP (4) and pre-shared key (7).
    int encryption;
    int authentication;
  } expected[] = {{"City Library", "02:AA:00:00:00:02", 6, 1, 1},
                  {"Corner Cafe", "02:AA:00:00:00:01", 1, 0, 0},
                  {"Home Network", "02:AA:00:00:00:03", 11, 4, 7}};
  ASSERT_EQ(page.NetworkRows().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].ssid);
    const NetworkRow& row = page.NetworkRows()[i];
    EXPECT_EQ(row.strSsid, expected[i].ssid);
    EXPECT_STREQ(row.szBssid, expected[i].bssid);
    EXPECT_EQ(row.cChannel, expected[i].channel);
    EXPECT_EQ(row.nEncryption, expected[i].encryption);
    EXPECT_EQ(row.nAuthMode, expected[i].authentication);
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

  // IP Helper has the card as the host feeds it: its index, its station
  // address, its link; joining the café brings the link up, which the
  // address-change notice reports when it was down. (The card's link
  // supervision may already have joined a network of its own accord.)
  ULONG size = 0;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_BUFFER_OVERFLOW);
  std::vector<IP_ADAPTER_INFO> adapters(size / sizeof(IP_ADAPTER_INFO) + 1);
  ASSERT_EQ(GetAdaptersInfo(adapters.data(), &size), ERROR_SUCCESS);
  const IP_ADAPTER_INFO& card = adapters[0];
  EXPECT_EQ(card.AddressLength, 6u);
  MIB_IFROW row{};
  row.dwIndex = card.Index;
  ASSERT_EQ(GetIfEntry(&row), NO_ERROR);
  EXPECT_EQ(std::vector<BYTE>(row.bPhysAddr, row.bPhysAddr + 6), std::vector<BYTE>(card.Address, card.Address + 6));
  const bool wasDown = row.dwOperStatus != MIB_IF_OPER_STATUS_OPERATIONAL;
  HANDLE changed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};
  overlapped.hEvent = changed;
  ASSERT_EQ(NotifyAddrChange(nullptr, &overlapped), DWORD(ERROR_IO_PENDING));
  auto join = win32::ProcAddress<JoinNetworkFn>(g_hAdapterLibrary, "JoinNetwork");
  ASSERT_NE(join, nullptr);
  EXPECT_EQ(join(g_hClientApi, &profile), 1);
  const bool up = afx::PumpUntil(
      [&] {
        MIB_IFROW now{};
        now.dwIndex = card.Index;
        return GetIfEntry(&now) == NO_ERROR && now.dwOperStatus == MIB_IF_OPER_STATUS_OPERATIONAL;
      },
      afx::kNoTimeLimit);
  EXPECT_TRUE(up);
  if (wasDown) {
    EXPECT_TRUE(afx::PumpUntil([&] { return WaitForSingleObject(changed, 0) == WAIT_OBJECT_0; }, afx::kNoTimeLimit));
    EXPECT_EQ(overlapped.Internal, ULONG_PTR(NO_ERROR));
  }
  CancelIPChangeNotify(&overlapped);
  CloseHandle(changed);
}

void RunningMachineTest::LosesTheAccessPointSwitchedOff(CYourConnectionDlg& page) {
  // A name that is no access point of the machine is refused.
  EXPECT_FALSE(Ask([](hostlink::OidClient& c) { return c.SwitchOffAccessPoint("nobody"); }));
  ASSERT_TRUE(Ask([](hostlink::OidClient& c) { return c.SwitchOffAccessPoint("library"); }));
  const bool gone = afx::PumpUntil(
      [&] {
        page.WaitForScan();
        if (page.NetworkRows().size() == 2) return true;
        page.OnRefresh();
        return false;
      },
      afx::kNoTimeLimit);
  page.WaitForScan();
  EXPECT_TRUE(gone) << page.NetworkRows().size() << " rows";
  std::vector<std::string> ssids;
  for (const NetworkRow& row : page.NetworkRows()) ssids.push_back(row.strSsid);
  EXPECT_EQ(ssids, (std::vector<std::string>{"Corner Cafe", "Home Network"}));
}

}  // namespace
