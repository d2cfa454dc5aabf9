// The main dialog's events over the scripted library, its window timers on
// virtual time: the automatic connection's choices, the connection and
// join notices, the balloon when the link goes down, suspend and resume,
// device arrival and removal, and the status thread turning the card's
// link and address changes into notices.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/afx/messages/device_change.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/kernel/clock/clock.h"
#include "utility/shell/tests/tray_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

class EventsTest : public TrayTest {};

TEST_F(EventsTest, AutomaticConnectionChoices) {
  const NetworkEntry cafe = Entry("Cafe", "02:AA:00:00:00:01", -60);       // open
  const NetworkEntry office = Entry("Office", "02:AA:00:00:00:02", -70, 4);  // secured
  const NetworkEntry home = Entry("Home", "02:AA:00:00:00:03", -50, 4);      // secured, strongest
  const NetworkEntry faint = Entry("Faint", "02:AA:00:00:00:05", -91);       // open, out of range
  const WirelessProfile officeAuto = Profile("Office", "Office", "02:AA:00:00:00:02", true);
  const WirelessProfile homeManual = Profile("Home", "Home", "02:aa:00:00:00:03");
  const WirelessProfile cafeStored = Profile("Corner", "Cafe", "02:AA:00:00:00:01");
  // EAP-TLS on WPA2 with a certificate the user's store does not have.
  WirelessProfile officeTls = officeAuto;
  officeTls.nAuthMode = 5;
  officeTls.nEncryption = 3;
  officeTls.nEapMethod = 3;
  officeTls.nClientCertHashLen = 20;
  std::memset(officeTls.abClientCertHash, 0x5A, 20);
  const struct {
    const char* why;
    DWORD autoOption;
    bool joinedAdhoc;
    const char* lastNetwork;  // the network connected before, or null
    std::vector<WirelessProfile> profiles;
    std::vector<NetworkEntry> networks;
    const char* log;
  } cases[] = {
      {"auto 0: a profile marked to connect automatically is joined", 0, false, nullptr, {homeManual, officeAuto},
       {cafe, office, home}, "JoinNetwork Office\n"},
      {"auto 0: no other profile, no open network", 0, false, nullptr, {homeManual}, {cafe, home}, ""},
      {"auto 1: the strongest stored profile in range", 1, false, nullptr, {cafeStored, homeManual}, {cafe, home},
       "JoinNetwork Home\n"},
      {"auto 1: no profile: a new one for the open network", 1, false, nullptr, {}, {office, cafe},
       "AddProfile Cafe\nJoinNetwork Cafe\n"},
      {"auto 1: the stored profile of the open network's access point", 1, false, "Office", {cafeStored}, {cafe},
       "JoinNetwork Corner\n"},
      {"auto 1: the last network's name is passed over, and a network out of range", 1, false, "Cafe", {},
       {cafe, faint}, ""},
      {"auto 1: a secured network is never joined without a profile", 1, false, nullptr, {}, {office}, ""},
      {"auto 1: the automatic profile of the last network is passed over", 1, false, "Office", {officeAuto},
       {office}, ""},
      {"joined ad hoc: nothing", 1, true, nullptr, {officeAuto, homeManual}, {cafe, office, home}, ""},
      {"auto 0: a profile whose client certificate is missing is not joined, and nothing is shown", 0, false,
       nullptr, {officeTls}, {office}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    library_.Reset();
    library_.Networks(c.networks);
    library_.Profiles(c.profiles);
    SetAutoOption(c.autoOption);
    g_bJoinedAdhoc = c.joinedAdhoc;
    const NetworkEntry last = Entry(c.lastNetwork != nullptr ? c.lastNetwork : "", "02:AA:00:00:00:77", -60, 4);
    if (c.lastNetwork != nullptr) library_.Connection(&last);
    std::string log = "-";
    Run([&](CUtilityDlg& d) {
      Scan(d);
      clock_.Advance(2000);  // the first check: connected to the last network, or not
      if (c.lastNetwork != nullptr) {
        EXPECT_EQ(d.CurrentNetworkName(), c.lastNetwork);
        library_.Connection(nullptr);
        d.SendMessage(WM_CHECK_CONNECTION, 0, 0);
        clock_.Advance(2000);
      }
      log = library_.TakeLog();
    });
    EXPECT_EQ(log, c.log);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
    if (std::string(c.log).find("AddProfile") != std::string::npos) {
      const std::vector<WirelessProfile> stored = library_.StoredProfiles();
      ASSERT_EQ(stored.size(), 1u);
      EXPECT_STREQ(stored[0].szBssid, "02:AA:00:00:00:01");
      EXPECT_EQ(stored[0].bAutoConnect, 1);
      EXPECT_EQ(stored[0].bInUse, 1);
    }
  }
  g_bJoinedAdhoc = false;
}

TEST_F(EventsTest, ConnectionNotices) {
  const NetworkEntry cafe = Entry("Cafe", "02:AA:00:00:00:01", -75, 1);
  const struct {
    const char* why;
    WPARAM notice;
    bool zeroConfig;
    bool connectedAfter;
    bool userDisconnected, connectionLost, skipRepair, checkTimer, balloon;
    bool joinPending = false;  // the user joined another network just before
  } cases[] = {
      // The library still answers the connection, so the status page asks
      // for no check: the notice itself starts none.
      {"0: the user disconnected", 0, false, true, true, false, true, false, false},
      {"1: the link went down", 1, false, false, false, true, true, true, true},
      {"1 while the user's join of another network is pending: no balloon for the network left", 1, false, false,
       false, true, true, true, false, true},
      {"1 while Zero Configuration manages the card: nothing", 1, true, false, false, false, true, false, false},
      {"2: left, not connected", 2, false, false, true, false, false, true, false},
      {"2: rejoined", 2, false, true, true, false, false, false, false},
      {"3: the connection failed", 3, false, false, true, false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    library_.Reset();
    library_.Connection(&cafe);
    tray_ = PlacingTray{};
    Run([&](CUtilityDlg& d) {
      clock_.Advance(2000);  // the first check stores the connection
      EXPECT_FALSE(d.UserDisconnected());
      if (c.zeroConfig) d.SendMessage(WM_ZERO_CONFIG_STATE, 1, 0);
      library_.Connection(c.connectedAfter ? &cafe : nullptr);
      d.SendMessage(WM_TRAY_STATE, 1, 0);
      if (c.joinPending) d.SendMessage(WM_NETWORK_JOINED, 2, reinterpret_cast<LPARAM>("Home"));
      d.SendMessage(WM_CONNECTION_NOTICE, c.notice, 0);
      EXPECT_EQ(d.UserDisconnected(), c.userDisconnected);
      EXPECT_EQ(d.ConnectionLost(), c.connectionLost);
      EXPECT_EQ(d.SkipRepair(), c.skipRepair);
      EXPECT_EQ(afx::HasWindowTimer(d.m_hWnd, kConnectionCheckTimer), c.checkTimer);
      EXPECT_EQ(d.CurrentBalloon() != nullptr, c.balloon);
      if (c.balloon) {
        // The balloon shows the stored connection's icon (secured, fair:
        // 247) and points at the tray icon; the tray shows "no connection".
        EXPECT_TRUE(d.CurrentBalloon()->IsWindowVisible());
        EXPECT_EQ(tray_.last.uFlags, UINT(NIF_ICON));
        EXPECT_EQ(tray_.last.hIcon, AfxLoadIcon(257));
      }
    });
  }
}

TEST_F(EventsTest, BalloonsStopWhenSuppressed) {
  const NetworkEntry cafe = Entry("Cafe", "02:AA:00:00:00:01", -50);
  library_.Connection(&cafe);
  Run([&](CUtilityDlg& d) {
    clock_.Advance(2000);
    d.SendMessage(WM_SHOW_BALLOON, 249, reinterpret_cast<LPARAM>(&d.StoredConnection()));
    CBalloonWnd* first = d.CurrentBalloon();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(d.CurrentBalloon()->GetWindowTextString(), "Wireless connection");
    d.SendMessage(WM_PROFILE_PAGE_CHANGED, 1, 0);
    d.SendMessage(WM_SHOW_BALLOON, 249, reinterpret_cast<LPARAM>(&d.StoredConnection()));
    EXPECT_EQ(d.CurrentBalloon(), first);  // no new one
  });
  // Without a place for the icon (no tray icon shown) no balloon at all.
  HKEY key = nullptr;
  RegCreateKeyA(HKEY_CURRENT_USER, kOptionsKey, &key);
  const DWORD off = 0;
  RegSetValueExA(key, kOptionSystray, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
  RegCloseKey(key);
  Run([&](CUtilityDlg& d) {
    clock_.Advance(2000);
    d.SendMessage(WM_SHOW_BALLOON, 249, reinterpret_cast<LPARAM>(&d.StoredConnection()));
    EXPECT_EQ(d.CurrentBalloon(), nullptr);
  });
}

TEST_F(EventsTest, JoinNotices) {
  const NetworkEntry home = Entry("Home", "02:AA:00:00:00:03", -50, 4);
  library_.Profiles({Profile("Home", "Home", "02:AA:00:00:00:03"), Profile("Home 2", "Home", "02:AA:00:00:00:09")});
  Run([&](CUtilityDlg& d) {
    clock_.Advance(2000);
    library_.TakeLog();
    // The first join after start-up skips the repair and offers Disconnect.
    library_.Connection(&home);
    d.SendMessage(WM_NETWORK_JOINED, 0, reinterpret_cast<LPARAM>("Home 2"));
    clock_.Advance(4999);
    EXPECT_EQ(d.PendingJoinNotice(), 0);
    clock_.Advance(1);
    EXPECT_EQ(d.PendingJoinNotice(), -1);
    EXPECT_TRUE(d.TrayDisconnectAllowed());
    EXPECT_FALSE(d.SkipRepair());
    EXPECT_EQ(d.CurrentNetworkName(), "Home");
    EXPECT_STREQ(d.StoredConnection().szBssid, "02:AA:00:00:00:03");
    // The joined profile (by its name) has its last-connection time, in UTC.
    EXPECT_EQ(library_.TakeLog(), "EditProfile Home 2\n");
    const std::vector<WirelessProfile> stored = library_.StoredProfiles();
    ASSERT_EQ(stored.size(), 2u);
    char judged[16] = {};
    FILE* date = popen("date -u +%Y%m%d", "r");
    ASSERT_NE(date, nullptr);
    ASSERT_NE(fgets(judged, sizeof judged, date), nullptr);
    pclose(date);
    char stamped[32];
    std::snprintf(stamped, sizeof stamped, "%04u%02u%02u\n", stored[1].stLastConnected.wYear,
                  stored[1].stLastConnected.wMonth, stored[1].stLastConnected.wDay);
    EXPECT_STREQ(stamped, judged);
    EXPECT_EQ(stored[0].stLastConnected.wYear, 0);

    // A later join while connected (2) takes Disconnect away again.
    d.SendMessage(WM_NETWORK_JOINED, 2, reinterpret_cast<LPARAM>("Home"));
    clock_.Advance(5000);
    EXPECT_FALSE(d.TrayDisconnectAllowed());
    EXPECT_EQ(library_.TakeLog(), "EditProfile Home\n");

    // The status thread saw the link come up (1): no stamp.
    d.SendMessage(WM_NETWORK_JOINED, 1, 0);
    clock_.Advance(5000);
    EXPECT_EQ(library_.TakeLog(), "");
    EXPECT_FALSE(d.UserDisconnected());

    // The link of the user's join comes up before its notice is due: the
    // status thread's notice leaves the user's one, which stamps its profile
    // when its own time comes.
    for (WPARAM users : {0, 2}) {
      SCOPED_TRACE(users);
      d.SendMessage(WM_NETWORK_JOINED, users, reinterpret_cast<LPARAM>("Home 2"));
      clock_.Advance(2000);
      d.SendMessage(WM_NETWORK_JOINED, 1, 0);
      EXPECT_EQ(d.PendingJoinNotice(), int(users));
      EXPECT_EQ(d.JoinedProfileName(), "Home 2");
      clock_.Advance(2999);
      EXPECT_EQ(d.PendingJoinNotice(), int(users));
      clock_.Advance(1);
      EXPECT_EQ(d.PendingJoinNotice(), -1);
      EXPECT_EQ(library_.TakeLog(), "EditProfile Home 2\n");
    }

    // A join that did not connect: the status page shows tips section "100"
    // of the language's tip file.
    const std::string tips = machineRoot_ + "/tips";
    std::filesystem::create_directories(tips + "/lang");
    std::ofstream(tips + "/lang/en.ini") << "[000]\ntitle=Not in range\n[100]\ntitle=No address yet\n";
    g_strProgramFolder = tips;
    library_.Connection(nullptr);
    d.SendMessage(WM_NETWORK_JOINED, 0, reinterpret_cast<LPARAM>("Home"));
    clock_.Advance(5000);
    EXPECT_TRUE(d.StatusPage().TipsLoaded());
    EXPECT_EQ(d.StatusPage().TipValues(), std::vector<std::string>{"No address yet"});
    EXPECT_EQ(library_.Calls(5), library_.Calls(4));

    // A join whose port still authenticates (802.1X, a pre-shared key's
    // handshake) is told once the authentication has ended: a second
    // more each time, then the connection as for any join.
    library_.PortAuthorisation(1);
    d.SendMessage(WM_NETWORK_JOINED, 0, reinterpret_cast<LPARAM>("Home"));
    clock_.Advance(5000);
    EXPECT_EQ(d.PendingJoinNotice(), 0);
    clock_.Advance(7000);
    EXPECT_EQ(d.PendingJoinNotice(), 0);
    library_.PortAuthorisation(2);
    library_.Connection(&home);
    clock_.Advance(1000);
    EXPECT_EQ(d.PendingJoinNotice(), -1);
    EXPECT_EQ(d.CurrentNetworkName(), "Home");
    EXPECT_EQ(library_.TakeLog(), "EditProfile Home\n");
    // An authentication that never ends is waited for no longer than the
    // SDK gives one: the notice then tells of no connection.
    library_.Connection(nullptr);
    library_.PortAuthorisation(1);
    d.SendMessage(WM_NETWORK_JOINED, 0, reinterpret_cast<LPARAM>("Home"));
    clock_.Advance(5000 + 1000 * (kJoinNoticeMostWaits - 1));
    EXPECT_EQ(d.PendingJoinNotice(), 0);
    clock_.Advance(1000);
    EXPECT_EQ(d.PendingJoinNotice(), -1);
    EXPECT_EQ(library_.TakeLog(), "");
  });
}

TEST_F(EventsTest, SuspendAndResume) {
  const NetworkEntry home = Entry("Home", "02:AA:00:00:00:03", -50, 4);
  library_.Connection(&home);
  library_.Profiles({Profile("Home", "home", "02:AA:00:00:00:03")});  // the SSID in other letters
  Run([&](CUtilityDlg& d) {
    clock_.Advance(2000);
    ASSERT_EQ(d.CurrentNetworkName(), "Home");
    library_.TakeLog();
    ASSERT_TRUE(FamilyFlagF);
    kernel::Clock& kernelClock = kernel::Clock::Get();
    const auto before = kernelClock.Now();
    d.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_GE(kernelClock.Now() - before, kernel::Clock::Time(250'000'000));  // the card is given 250 ms
    EXPECT_EQ(library_.TakeLog(),
              "Orv_Disassociate handle\nOrv_GetNicGuid handle\nOrv_NicChangeStateToSleep handle\n");
    EXPECT_TRUE(g_bSuspended);
    EXPECT_TRUE(g_bAdapterAsleep);
    EXPECT_TRUE(g_bPowerTransition);
    // While suspended the connection check does nothing.
    const int asked = library_.Calls(4);
    d.SendMessage(WM_CHECK_CONNECTION, 0, 0);
    clock_.Advance(2000);
    EXPECT_EQ(library_.Calls(4), asked);

    // An unattended resume, then the user's: one resume.
    d.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    d.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    EXPECT_EQ(library_.TakeLog(), "Orv_NicChangeStateToWakeup handle\nLeaveNetwork Home\n");
    EXPECT_FALSE(g_bAdapterAsleep);
    EXPECT_FALSE(g_bPowerTransition);
    EXPECT_TRUE(g_bSuspended);
    clock_.Advance(4999);
    EXPECT_EQ(library_.TakeLog(), "");
    clock_.Advance(1);
    EXPECT_EQ(library_.TakeLog(), "JoinNetwork Home\n");
    EXPECT_FALSE(g_bSuspended);

    // A resume without a profile of the last network ends the suspend at once.
    library_.Profiles({});
    d.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    d.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    EXPECT_FALSE(g_bSuspended);
    EXPECT_FALSE(afx::HasWindowTimer(d.m_hWnd, kResumeTimer));
  });
}

TEST_F(EventsTest, DeviceArrivalAndRemoval) {
  const std::string name = "\\\\?\\PCI#VEN_7B5D&DEV_6A11#1&18#{ad498944-762f-11d0-8dcb-00c04fc3358c}";
  Run([&](CUtilityDlg& d) {
    kernel::Clock& kernelClock = kernel::Clock::Get();
    // An arrival while the card is open: no search, no wait.
    auto at = kernelClock.Now();
    afx::DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kNdisLanClassGuid, name);
    EXPECT_EQ(kernelClock.Now(), at);
    // The card goes: the pages are told, the user counts as disconnected.
    auto removed = win32::ProcAddress<void (*)(int)>(d.PresenceModule(), "ScriptedSetDeviceRemoved");
    removed(1);
    afx::DeliverDeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, kNdisLanClassGuid, name);
    removed(0);
    EXPECT_FALSE(d.AdapterOpened());
    EXPECT_TRUE(d.UserDisconnected());
    EXPECT_FALSE(d.StatusPage().AdapterPresent());
    EXPECT_FALSE(d.ProfilesPage().AdapterPresent());
    // It comes back: 2.5 s later the search opens it again; after a
    // suspend of this library, 5 s.
    const struct {
      bool afterSuspend;
      kernel::Clock::Time wait;
    } arrivals[] = {{false, 2'500'000'000}, {true, 5'000'000'000}};
    for (const auto& a : arrivals) {
      SCOPED_TRACE(a.afterSuspend);
      if (a.afterSuspend) {
        d.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
        removed(1);
        afx::DeliverDeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, kNdisLanClassGuid, name);
        removed(0);
      }
      at = kernelClock.Now();
      afx::DeliverDeviceInterfaceEvent(DBT_DEVICEARRIVAL, kNdisLanClassGuid, name);
      // The search may also run the status page's first check, whose
      // probe takes a second, before the arrival returns; the two waits
      // stay apart all the same.
      EXPECT_GE(kernelClock.Now() - at, a.wait);
      EXPECT_LT(kernelClock.Now() - at, a.wait + 2'000'000'000);
      EXPECT_TRUE(d.AdapterOpened());
      EXPECT_TRUE(d.StatusThreadRunning());
    }
    d.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  });
}

// A join by the user while connected (2) runs the diagnostics' repair on
// the repair worker: the system's tools, stand-ins in the program folder,
// record the clean-up commands in their order.
TEST_F(EventsTest, AJoinWhileConnectedRunsTheRepair) {
  namespace fs = std::filesystem;
  const std::string log = folder_.path() + "/tools.log";
  for (const char* tool : {"arp", "nbtstat", "ipconfig"}) {
    const std::string path = folder_.path() + "/" + tool;
    std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >> " << log << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  const auto logged = [&] {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const NetworkEntry home = Entry("Home", "02:AA:00:00:00:03", -50, 4);
  library_.Profiles({Profile("Home", "Home", "02:AA:00:00:00:03")});
  Run([&](CUtilityDlg& d) {
    library_.Connection(&home);
    d.SendMessage(WM_NETWORK_JOINED, 2, reinterpret_cast<LPARAM>("Home"));
    clock_.Advance(5000);
    const std::string commands = "arp -d *\nnbtstat -R\nipconfig /flushdns\nnbtstat -RR\nipconfig /registerdns\n";
    EXPECT_TRUE(afx::PumpUntil([&] { return logged() == commands; }, afx::kNoTimeLimit)) << logged();
  });
}

TEST_F(EventsTest, StatusThreadTurnsLinkChangesIntoNotices) {
  Run([&](CUtilityDlg& d) {
    ASSERT_TRUE(d.StatusThreadRunning());
    // The link comes up: a join notice from the thread.
    const NetworkEntry cafe = Entry("Cafe", "02:AA:00:00:00:01", -60);
    library_.Connection(&cafe);
    SetLink(true);
    EXPECT_TRUE(afx::PumpUntil([&] { return d.PendingJoinNotice() == 1; }, afx::kNoTimeLimit));
    clock_.Advance(5000);
    EXPECT_EQ(d.CurrentNetworkName(), "Cafe");
    // It goes down: the link was lost, a balloon shows.
    library_.Connection(nullptr);
    SetLink(false);
    EXPECT_TRUE(afx::PumpUntil([&] { return d.ConnectionLost(); }, afx::kNoTimeLimit));
    EXPECT_NE(d.CurrentBalloon(), nullptr);
    EXPECT_FALSE(d.UserDisconnected());
    // Up again, then down after the user left the network: a failed
    // connection (3), which sets skip-repair again.
    library_.Connection(&cafe);
    SetLink(true);
    EXPECT_TRUE(afx::PumpUntil([&] { return d.PendingJoinNotice() == 1; }, afx::kNoTimeLimit));
    d.SendMessage(WM_CONNECTION_NOTICE, 2, 0);
    ASSERT_FALSE(d.SkipRepair());
    ASSERT_TRUE(d.UserDisconnected());
    library_.Connection(nullptr);
    SetLink(false);
    EXPECT_TRUE(afx::PumpUntil([&] { return d.SkipRepair(); }, afx::kNoTimeLimit));
    EXPECT_TRUE(afx::HasWindowTimer(d.m_hWnd, kConnectionCheckTimer));
  });
}

TEST_F(EventsTest, StatusThreadPollsTheAddressOnTheNineXFamily) {
  // An address is read while the link is up.
  SetLink(true);
  SetAddress("0.0.0.0");
  Run([&](CUtilityDlg& d) {
    ASSERT_TRUE(d.Family9x());
    ASSERT_TRUE(d.StatusThreadRunning());
    d.StatusPage().WaitForConnectionStatus();
    tray_.messages.clear();
    SetAddress("192.168.1.20");
    // The poll (every 5 s) sees the new address and starts the status
    // page's reachability check, whose verdict reaches the tray; this
    // family has no notices.
    EXPECT_TRUE(afx::PumpUntil([&] { return !tray_.messages.empty(); }, afx::kNoTimeLimit));
    d.StatusPage().WaitForConnectionStatus();
    EXPECT_EQ(d.PendingJoinNotice(), -1);
    EXPECT_EQ(afx::HasWindowTimer(d.m_hWnd, kJoinNoticeTimer), false);
  }, "4.10");
}

}  // namespace
