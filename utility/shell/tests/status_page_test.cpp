// The status page's upper half over the scripted adapter library, bound as
// Tamsolib to a brand card at start-up: the current connection as the
// library answers it, the reachability verdicts, the tips from the tip
// files, the connection clock, the page's timers on virtual time, and
// Connect and Disconnect with the library's calls in their order.
#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/dialogs/message_box.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/windows/widget_access.h"
#include "platform/afx/messages/window_timers.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/tests/run_folder.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/system/system_version.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "utility/profiles/confirm_dlgs.h"
#include "utility/profiles/setting_enc_dlg.h"
#include "utility/shell/status_page/connection_tips.h"
#include "utility/shell/status_page/reachability.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

namespace fs = std::filesystem;

NetworkEntry Entry(const char* ssid, const char* bssid, int rssi, int encryption = 0, int auth = 0, int type = 0) {
  NetworkEntry e;
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.szSsid, sizeof e.szSsid, "%s", ssid);
  std::snprintf(e.szBssid, sizeof e.szBssid, "%s", bssid);
  e.nRssi = rssi;
  e.nEncryption = encryption;
  e.nAuthMode = auth;
  e.cChannel = 6;
  e.nNetworkType = type;
  return e;
}

WirelessProfile Profile(const char* name, const char* ssid, const char* bssid, bool autoConnect = true) {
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

using Library = ScriptedLibrary;

std::string ItemText(CWnd& page, int id) {
  CWnd* item = page.GetDlgItem(id);
  return item != nullptr ? item->GetWindowTextString() : "<no control " + std::to_string(id) + ">";
}

bool ItemShown(CWnd& page, int id) {
  CWnd* item = page.GetDlgItem(id);
  return item != nullptr && item->GetWidget() != nullptr && !item->GetWidget()->isHidden();
}

// The picture a static of the page shows (its bitmap, or the template's).
bool ShowsBitmap(CWnd& page, int id, UINT bitmap) {
  CWnd* item = page.GetDlgItem(id);
  auto* picture = dynamic_cast<CStatic*>(item);
  return picture != nullptr && picture->GetBitmap() == afx::FindBitmap(bitmap);
}

class StatusPageTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetUpScriptedCard(library_);
    if (HasFatalFailure()) return;
    g_bShowAll = false;
    // The page's own Connect and Disconnect are tested here, not the main
    // dialog's automatic connection.
    HoldConnectionChecks();
  }
  void TearDown() override {
    library_.Reset();
    ShellTest::TearDown();
  }
  // Runs the program with the status page bound and its first check done.
  void Run(const std::function<void(CUtilityDlg&, CYourConnectionDlg&)>& body) {
    RunStart(folder_.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      CYourConnectionDlg& page = d.StatusPage();
      page.WaitForScan();
      page.WaitForConnectionStatus();
      EXPECT_TRUE(page.AdapterPresent());
      g_strProgramFolder = tips_;  // where the tests' tip files are
      body(d, page);
      page.WaitForConnectionStatus();
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
  }
  // Selects the row of the SSID in the list after a scan.
  static void Select(CYourConnectionDlg& page, const std::string& ssid) {
    page.RequestScan();
    page.WaitForScan();
    for (size_t i = 0; i < page.NetworkRows().size(); ++i)
      page.NetworkList().SetItemState(int(i), page.NetworkRows()[i].strSsid == ssid ? LVIS_SELECTED : 0,
                                      LVIS_SELECTED);
  }
  void WriteTips(const std::string& file, const std::string& text) {
    fs::create_directories(tips_ + "/lang");
    std::ofstream(tips_ + "/lang/" + file) << text;
  }

  ProgramFolder folder_{{true, true, false, ProgramFolder::AdapterLibrary::kScripted}};
  std::string tips_ = folder_.path() + "/tips";
  Library library_;
};

// Each library answer as the status line, the pictures, the security text
// and the buttons show it; the signal thresholds as the levels are drawn
// (81 and more one bar, 71 two, 67 three, 57 four, less five).
TEST_F(StatusPageTest, TheCurrentConnectionAsTheLibraryAnswersIt) {
  const std::string longest(32, 'Z');
  const struct {
    const char* why;
    bool connected;
    NetworkEntry entry;
    int level;           // -1: no signal picture
    UINT securityText;   // 0: empty
    bool adhoc;
  } cases[] = {
      {"open, at 81: one red bar", true, Entry("Open Net", "00:11:22:33:44:01", -81), 1, 2200, false},
      {"WEP, at 80: two bars", true, Entry("Wep Net", "00:11:22:33:44:02", -80, 1, 1), 2, 2202, false},
      {"TKIP, at 71: two bars", true, Entry("Tkip Net", "00:11:22:33:44:03", -71, 2, 4), 2, 2201, false},
      {"AES, at 70: three bars", true, Entry("Aes Net", "00:11:22:33:44:04", -70, 4, 7), 3, 2201, false},
      {"at 67: three bars", true, Entry("Aes Net", "00:11:22:33:44:04", -67, 3, 5), 3, 2201, false},
      {"at 66: four bars", true, Entry("Aes Net", "00:11:22:33:44:04", -66, 3, 5), 4, 2201, false},
      {"at 57: four bars", true, Entry("Aes Net", "00:11:22:33:44:04", -57, 3, 5), 4, 2201, false},
      {"at 56: five bars", true, Entry("Aes Net", "00:11:22:33:44:04", -56, 3, 5), 5, 2201, false},
      {"the strongest signal: five bars", true, Entry("Near", "00:11:22:33:44:05", 0), 5, 2200, false},
      {"ad hoc", true, Entry("Peer", "02:00:00:00:00:09", -60, 0, 0, 1), 4, 2200, true},
      {"markup is plain text", true, Entry("<b>&amp;</b>", "00:11:22:33:44:06", -50), 5, 2200, false},
      {"the longest SSID", true, Entry(longest.c_str(), "00:11:22:33:44:07", -50), 5, 2200, false},
      {"not connected", false, {}, -1, 0, false},
  };
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      library_.Connection(c.connected ? &c.entry : nullptr);
      EXPECT_TRUE(page.UpdateCurrentBSSStatus());
      EXPECT_EQ(page.SignalLevel(), c.level);
      EXPECT_EQ(page.Adhoc(), c.adhoc);
      EXPECT_EQ(page.GetDlgItem(IDC_DISCONNECT)->IsWindowEnabled() != FALSE, c.connected);
      EXPECT_EQ(page.SecurityText(), c.securityText != 0 ? EnglishText(c.securityText) : "");
      EXPECT_EQ(page.Secured(), c.connected && c.entry.nEncryption != 0);
      EXPECT_EQ(ItemShown(page, 1162), page.Secured());
      EXPECT_EQ(ItemShown(page, 1161), c.connected);
      EXPECT_TRUE(ShowsBitmap(page, 1242, c.connected ? IDB_ANTENNA_RADIATING : IDB_ANTENNA_IDLE));
      if (c.connected) {
        EXPECT_EQ(ItemText(page, 1056), std::string(c.entry.szSsid));
        EXPECT_EQ(page.SsidText(), std::string(c.entry.szSsid));
        EXPECT_EQ(page.BssidText(), std::string(c.entry.szBssid));
        const UINT pictures[] = {206, 214, 213, 212, 215};
        EXPECT_TRUE(ShowsBitmap(page, 1161, pictures[c.level - 1]));
      } else {
        EXPECT_EQ(ItemText(page, 1056), EnglishText(2199));
        EXPECT_TRUE(page.SsidText().empty());
      }
    }
    // Every answer handed back.
    EXPECT_EQ(library_.Calls(5), library_.Calls(4));
  });
}

// The verdict rows in their order: not connected; ad hoc; both answered;
// suppressed; no gateway address (WEP or not); a ping unanswered.
TEST_F(StatusPageTest, ReachabilityVerdicts) {
  const struct {
    const char* why;
    bool connected, adhoc, router, internet, suppress, gateway, wep;
    int tray;
    bool touches, working;
    int tips;
    bool clears;
  } cases[] = {
      {"not connected", false, false, false, false, false, true, false, -1, false, false, -1, false},
      {"ad hoc, no ping", true, true, false, false, true, false, false, 1, true, true, -1, false},
      {"both answer", true, false, true, true, false, true, false, 1, true, true, -1, true},
      {"both answer while suppressed", true, false, true, true, true, true, false, 1, true, true, -1, true},
      {"gateway only: the second link", true, false, true, false, false, true, false, 0, true, false, 21, true},
      {"no answer at all", true, false, false, false, false, true, true, 0, true, false, 1, false},
      {"no gateway address, WEP", true, false, false, false, false, false, true, 0, true, false, 10, false},
      {"no gateway address", true, false, false, false, false, false, false, 0, true, false, 100, false},
      {"suppressed, no answer", true, false, false, false, true, true, false, 0, true, false, -1, false},
      {"suppressed, the gateway answers: shown again", true, false, true, false, true, true, false, 0, true, false,
       21, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ReachabilityProbe probe;
    probe.connected = c.connected;
    probe.adhoc = c.adhoc;
    probe.router = c.router;
    probe.internet = c.internet;
    if (c.gateway) std::strcpy(probe.addressInfo.szGateway, "10.0.0.1");
    const ReachabilityVerdict v = JudgeReachability(probe, c.suppress, c.wep);
    EXPECT_EQ(v.trayState, c.tray);
    EXPECT_EQ(v.touchesPage, c.touches);
    EXPECT_EQ(v.showWorking, c.working);
    EXPECT_EQ(v.tipSection, c.tips);
    EXPECT_EQ(v.clearSuppress, c.clears);
  }
}

// On the page: no address for the card (IP Helper has none here) and no
// echo sent: a WEP connection shows tips "010", another "100", with a
// problem tray state after the first check's brief one; ad hoc shows the
// working text without tips.
TEST_F(StatusPageTest, ReachabilityCheckOnThePage) {
  WriteTips("en.ini",
            "[010]\ntitle=Check the WEP key\np1=Key one\n[100]\ntitle=No address\np1=Renew\np2=Restart\n");
  const struct {
    const char* why;
    NetworkEntry entry;
    const char* title;  // nullptr: no tips
    bool working;
    UINT trayIcon;
  } cases[] = {
      {"WEP without an address", Entry("Wep Net", "00:11:22:33:44:02", -50, 1, 1), "Check the WEP key", false,
       IDI_TRAY_PROBLEM},
      {"WPA without an address", Entry("Wpa Net", "00:11:22:33:44:03", -50, 2, 4), "No address", false,
       IDI_TRAY_PROBLEM},
      {"ad hoc", Entry("Peer", "02:00:00:00:00:09", -50, 0, 0, 1), nullptr, true, IDI_TRAY_WORKING},
  };
  Run([&](CUtilityDlg& d, CYourConnectionDlg& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      library_.Connection(&c.entry);
      page.UpdateCurrentBSSStatus();
      EXPECT_TRUE(page.Connected());  // the library's answer
      page.HideTips();
      page.StartConnectionStatus();
      page.WaitForConnectionStatus();
      EXPECT_EQ(ItemShown(page, 1239), c.working);
      EXPECT_EQ(ItemShown(page, 1163), c.title != nullptr);
      if (c.title != nullptr) {
        EXPECT_EQ(ItemText(page, 1163), c.title);
        EXPECT_EQ(page.TipPage(), 1);
      }
      EXPECT_EQ(afx::IconImage(d.TrayRecord().hIcon), afx::IconImage(afx::FindIcon(c.trayIcon)));
    }
    // The connection gone: the page follows the library's answer, the
    // diagram's links red, no tray state but "none".
    library_.Connection(nullptr);
    page.UpdateCurrentBSSStatus();
    EXPECT_FALSE(page.Connected());
    page.StartConnectionStatus();
    page.WaitForConnectionStatus();
    EXPECT_TRUE(ShowsBitmap(page, 1129, IDB_LINK_DOWN));
    EXPECT_TRUE(ShowsBitmap(page, 1131, IDB_LINK_DOWN));
    EXPECT_EQ(afx::IconImage(d.TrayRecord().hIcon), afx::IconImage(afx::FindIcon(IDI_TRAY_NO_CONNECTION)));
  });
}

// The status thread starts checks and the repair worker rechecks from their
// own threads while this thread may start one of its own: what they ask is
// done on the page's thread, so that one check runs at a time.
TEST_F(StatusPageTest, ChecksAskedFromOtherThreadsRunOnThePagesThread) {
  const struct {
    const char* why;
    std::function<void(CYourConnectionDlg&)> ask;
    bool suppresses;
  } cases[] = {
      {"a check, as the status thread asks", [](CYourConnectionDlg& page) { page.StartConnectionStatus(); }, false},
      {"a recheck, as the repair worker asks", [](CYourConnectionDlg& page) { page.RecheckConnection(TRUE); }, true},
  };
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      ASSERT_FALSE(page.CheckingStatus());
      ASSERT_FALSE(page.SuppressesTips());
      std::atomic<bool> asked{false};
      std::thread worker([&] {
        c.ask(page);
        asked = true;
      });
      // The other thread only asks: it neither waits for this thread nor
      // touches the page...
      bool returned = false;
      while (!(returned = asked.load())) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(returned);
      if (returned) {
        EXPECT_FALSE(page.CheckingStatus());
      }
      afx::PumpUntil([&] { return asked.load(); }, afx::kNoTimeLimit);
      worker.join();
      // ...until this thread takes the request and starts the check.
      EXPECT_TRUE(afx::PumpUntil(
          [&] { return page.CheckingStatus() && page.SuppressesTips() == c.suppresses; }, afx::kNoTimeLimit));
      page.WaitForConnectionStatus();
      page.RecheckConnection(FALSE);
      page.WaitForConnectionStatus();
    }
  });
}

TEST_F(StatusPageTest, TipValuesFromASection) {
  const struct {
    const char* why;
    std::string lines;  // as the profile call gives them: NUL after each line, one more at the end
    std::vector<std::string> values;
  } cases[] = {
      {"title and pages in file order", std::string("t=Title\0a=One\0b=Two\0\0", 22), {"Title", "One", "Two"}},
      {"two '=' after the key: the text between", std::string("k=Left=Right\0\0", 14), {"Left"}},
      {"'=' right after the key's skipped", std::string("k===Text\0\0", 10), {"Text"}},
      {"no '=': an empty value", std::string("Lonely\0k=x\0\0", 12), {"", "x"}},
      {"nothing after '='", std::string("k=\0\0", 4), {""}},
      {"the list ends at the empty line", std::string("a=1\0\0b=2\0\0", 10), {"1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(TipValues(c.lines.data(), c.lines.size()), c.values);
  }
  const struct {
    int index;
    const char* file;
  } files[] = {{0, "\\lang\\en.ini"},  {1, "\\lang\\fre.ini"}, {2, "\\lang\\ger.ini"}, {3, "\\lang\\jap.ini"},
               {4, "\\lang\\kor.ini"}, {5, "\\lang\\spa.ini"}, {6, "\\lang\\dut.ini"}, {7, "\\lang\\ita.ini"},
               {8, "\\lang\\tch.ini"}, {9, "\\lang\\sch.ini"}, {10, "\\lang\\en.ini"}, {-1, "\\lang\\en.ini"}};
  for (const auto& f : files) EXPECT_STREQ(TipFileName(f.index), f.file) << f.index;
  for (const auto& [number, name] : std::vector<std::pair<int, std::string>>{
           {0, "000"}, {1, "001"}, {10, "010"}, {21, "021"}, {100, "100"}, {2, ""}})
    EXPECT_EQ(TipSectionName(number), name) << number;
}

// Paging stops at the last page and at page 1; a missing section keeps
// what is shown; the language's own file is read; a second tip within the
// six seconds restarts no animation.
TEST_F(StatusPageTest, TipsArePagedAndTheAnimationPlaysOnce) {
  WriteTips("en.ini", "[001]\ntitle=Gateway silent\np1=First\np2=Second\n[021]\nonly=Title only\n");
  WriteTips("ita.ini", "[001]\nt=Italiano\np=Pagina\n");
  afx::VirtualTimeSource time;
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    afx::SetTimeSource(&time);
    page.LoadConnectionTips(1);
    page.ShowTipPage();
    EXPECT_EQ(ItemText(page, 1164), "First");
    EXPECT_TRUE(page.Animating());
    const struct {
      int link;
      int page;
      const char* text;
    } clicks[] = {{1054, 2, "Second"}, {1054, 2, "Second"}, {1053, 1, "First"}, {1053, 1, "First"}};
    for (const auto& click : clicks) {
      SCOPED_TRACE(click.link);
      page.SendMessage(WM_LINK_CLICKED, click.link, 0);
      EXPECT_EQ(page.TipPage(), click.page);
      EXPECT_EQ(ItemText(page, 1164), click.text);
    }
    time.Advance(5999);
    page.ShowTipPage();  // within the six seconds: the same run goes on
    time.Advance(1);
    EXPECT_FALSE(page.Animating());

    // A section with only its title: an empty page text.
    page.LoadConnectionTips(21);
    page.ShowTipPage();
    EXPECT_EQ(ItemText(page, 1163), "Title only");
    EXPECT_EQ(ItemText(page, 1164), "");
    // No such section: what was loaded stays, and nothing new is shown.
    page.LoadConnectionTips(10);
    EXPECT_FALSE(page.TipsLoaded());
    EXPECT_EQ(page.TipValues(), (std::vector<std::string>{"Title only"}));
    g_nLanguageIndex = kLanguageItalian;
    page.LoadConnectionTips(1);
    g_nLanguageIndex = kLanguageEnglish;
    EXPECT_EQ(page.TipValues(), (std::vector<std::string>{"Italiano", "Pagina"}));
    page.HideTips();
    EXPECT_FALSE(ItemShown(page, 1163));
    EXPECT_FALSE(ItemShown(page, 1054));
    afx::SetTimeSource(nullptr);
  });
}

TEST_F(StatusPageTest, ConnectionClockTexts) {
  Run([&](CUtilityDlg&, CYourConnectionDlg&) {
    const std::string prefix = EnglishText(2014);
    const struct {
      int seconds;
      bool first;
      std::string text;
    } cases[] = {
        {0, true, prefix + " 00:00:00"},
        {59, false, prefix + " 00:00:59"},
        {3661, false, prefix + " 01:01:01"},
        {86399, false, prefix + " 23:59:59"},
        {86400, true, prefix + " 1 " + EnglishText(2226) + " 00:00:00"},
        {86401, false, prefix + " 1 " + EnglishText(2308) + " 00:00:01"},
        {2 * 86400 + 3725, false, prefix + " 2 " + EnglishText(2226) + " 01:02:05"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConnectionClockText(c.seconds, c.first), c.text) << c.seconds;
  });
}

// On virtual time: the arrival scans at once, then every 30 s, checks every
// 60 s and runs the clock while connected; the removal stops them all.
TEST_F(StatusPageTest, TimersOnVirtualTime) {
  const NetworkEntry connected = Entry("Home", "00:11:22:33:44:01", -50);
  afx::VirtualTimeSource time;
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    afx::SetTimeSource(&time);
    library_.Connection(&connected);
    library_.Networks({connected});
    page.OnAdapterArrived();
    EXPECT_TRUE(page.Connected());
    const int scans = library_.Calls(0);
    time.Advance(0);
    page.WaitForScan();
    EXPECT_EQ(library_.Calls(0), scans + 1);
    EXPECT_EQ(ItemText(page, 1047), EnglishText(2014) + " 00:00:00");
    page.WaitForConnectionStatus();
    time.Advance(1000);
    EXPECT_EQ(ItemText(page, 1047), EnglishText(2014) + " 00:00:01");
    time.Advance(29000);
    page.WaitForScan();
    EXPECT_EQ(library_.Calls(0), scans + 2);
    EXPECT_EQ(ItemText(page, 1047), EnglishText(2014) + " 00:00:30");
    EXPECT_FALSE(page.CheckingStatus());
    time.Advance(30000);
    EXPECT_TRUE(page.CheckingStatus());  // the 60-s check
    page.WaitForScan();
    page.WaitForConnectionStatus();
    EXPECT_EQ(library_.Calls(0), scans + 3);

    page.OnAdapterRemoved();
    page.WaitForScan();
    for (UINT_PTR timer : {kRescanTimer, kStatusCheckTimer, kClockTimer})
      EXPECT_FALSE(afx::HasWindowTimer(page.m_hWnd, timer)) << timer;
    EXPECT_EQ(ItemText(page, 1047), "");
    EXPECT_TRUE(page.NetworkRows().empty());
    EXPECT_FALSE(page.GetDlgItem(IDC_DISCONNECT)->IsWindowEnabled());
    const int after = library_.Calls(0);
    time.Advance(120000);
    EXPECT_EQ(library_.Calls(0), after);
    afx::SetTimeSource(nullptr);
  });
}

// Connect: a row without a selection asks for one; a stored profile of the
// row's BSSID (any letter case) is joined as it is; a new network is
// stored under a free name and joined, an encrypted one only after its
// dialog is confirmed.
TEST_F(StatusPageTest, ConnectJoinsTheProfileOfTheNetwork) {
  const std::string ssid32(32, 'S');
  const std::string taken32 = ssid32;
  const struct {
    const char* why;
    std::vector<WirelessProfile> stored;
    NetworkEntry row;
    int dialog;  // 0 none expected, IDOK or IDCANCEL
    std::string log;
    std::string name;  // of the record joined
  } cases[] = {
      {"the stored profile of the BSSID, its SSID another",
       {Profile("Office", "Other SSID", "00:11:22:33:44:0a")}, Entry("Office Net", "00:11:22:33:44:0A", -50), 0,
       "JoinNetwork Office auto=1\n", "Office"},
      {"a new open network takes its SSID", {}, Entry("Home", "00:11:22:33:44:01", -50), 0,
       "AddProfile Home auto=1\nJoinNetwork Home auto=1\n", "Home"},
      {"the name taken in another case",
       {Profile("home", "x", "00:00:00:00:00:01"), Profile("HOME-1", "x", "00:00:00:00:00:02")},
       Entry("Home", "00:11:22:33:44:01", -50), 0, "AddProfile Home-2 auto=1\nJoinNetwork Home-2 auto=1\n",
       "Home-2"},
      {"the longest SSID taken: the name still fits",
       {Profile(taken32.c_str(), "x", "00:00:00:00:00:01")}, Entry(ssid32.c_str(), "00:11:22:33:44:01", -50), 0,
       "AddProfile " + ssid32.substr(0, 30) + "-1 auto=1\nJoinNetwork " + ssid32.substr(0, 30) + "-1 auto=1\n",
       ssid32.substr(0, 30) + "-1"},
      {"an encrypted network, the dialog cancelled", {}, Entry("Wpa", "00:11:22:33:44:03", -50, 2, 4), IDCANCEL, "",
       ""},
      {"an encrypted network, the dialog confirmed", {}, Entry("Wpa", "00:11:22:33:44:03", -50, 2, 4), IDOK,
       "AddProfile Mine auto=0\nJoinNetwork Mine auto=0\n", "Mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    library_.Reset();
    library_.Profiles(c.stored);
    library_.Networks({c.row});
    Run([&](CUtilityDlg& d, CYourConnectionDlg& page) {
      Select(page, c.row.szSsid);
      bool opened = false;
      if (c.dialog != 0)
        AnswerDialog<CSettingEncDlg>(opened, [&](CSettingEncDlg& dialog) {
          // The profile name (1057), the key (1054), and the automatic
          // connection (1058) switched off in the dialog.
          dialog.GetDlgItem(1057)->SetWindowText("Mine");
          dialog.GetDlgItem(1054)->SetWindowText("correct horse");
          if (CWnd* check = dialog.GetDlgItem(1058)) static_cast<CButton*>(check)->SetCheck(0);
          dialog.SendMessage(WM_COMMAND, c.dialog, 0);
        });
      page.SendMessage(WM_COMMAND, IDC_CONNECT, 0);
      QApplication::processEvents();
      EXPECT_EQ(opened, c.dialog != 0);
      EXPECT_EQ(library_.Log(), c.log);
      if (!c.name.empty()) {
        EXPECT_STREQ(library_.Record(1).szProfileName, c.name.c_str());
        EXPECT_EQ(d.JoinedProfileName(), c.name);
        EXPECT_EQ(d.PendingJoinNotice(), 0);  // no connection before
      }
      if (c.dialog == IDOK) {
        const WirelessProfile added = library_.Record(0);
        EXPECT_STREQ(added.szKey, "correct horse");
        EXPECT_STREQ(added.szSsid, "Wpa");
        EXPECT_STREQ(added.szBssid, "00:11:22:33:44:03");
        EXPECT_EQ(added.nEncryption, 2);
        EXPECT_EQ(added.nAuthMode, 4);
        EXPECT_EQ(added.bInUse, 1);
        EXPECT_EQ(added.wVersion, kWirelessProfileVersion);
      }
    });
  }
}

TEST_F(StatusPageTest, ConnectWithoutASelectionAsksForOne) {
  library_.Networks({Entry("Home", "00:11:22:33:44:01", -50)});
  std::vector<std::pair<std::string, std::string>> boxes;
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    afx::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string& caption, UINT) {
      boxes.push_back({text, caption});
      return IDOK;
    });
    Select(page, "nothing");
    page.SendMessage(WM_COMMAND, IDC_CONNECT, 0);
    afx::SetMessageBoxHandler(nullptr);
  });
  const std::string button = EnglishText(2006);
  char text[256];
  std::snprintf(text, sizeof text, EnglishText(2205).c_str(), button.c_str());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, text);
  EXPECT_EQ(boxes[0].second, button);
  EXPECT_EQ(library_.Log(), "");
}

// Disconnect: nothing without a connection; without a profile of the
// connection's BSSID it leaves at once; with one, the confirmation decides,
// and a changed automatic connection is edited before leaving.
TEST_F(StatusPageTest, DisconnectAsksForAConnectionWithAProfile) {
  const NetworkEntry connection = Entry("Office", "00:11:22:33:44:0A", -50);
  const struct {
    const char* why;
    bool connected;
    std::vector<WirelessProfile> stored;
    int answer;        // 0: no dialog expected
    bool uncheck;      // the automatic connection switched off
    std::string log;
    bool notice;
  } cases[] = {
      {"not connected", false, {Profile("Office", "Office", "00:11:22:33:44:0a")}, 0, false, "", false},
      {"no profile of the BSSID", true, {Profile("Other", "Other", "00:11:22:33:44:99")}, 0, false,
       "LeaveNetwork  auto=0\n", true},
      {"the profile, cancelled", true, {Profile("Office", "Office", "00:11:22:33:44:0a")}, IDCANCEL, false, "", false},
      {"the profile, confirmed unchanged", true, {Profile("Office", "Office", "00:11:22:33:44:0a")}, IDOK, false,
       "LeaveNetwork Office auto=1\n", true},
      {"the profile, automatic connection off", true, {Profile("Office", "Office", "00:11:22:33:44:0a")}, IDOK, true,
       "EditProfile Office auto=0 old Office auto=1\nLeaveNetwork Office auto=0\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    library_.Reset();
    library_.Profiles(c.stored);
    library_.Connection(c.connected ? &connection : nullptr);
    Run([&](CUtilityDlg& d, CYourConnectionDlg& page) {
      bool opened = false;
      if (c.answer != 0)
        AnswerDialog<CDisconnectDlg>(opened, [&](CDisconnectDlg& dialog) {
          if (c.uncheck)
            if (auto* check = dynamic_cast<CButton*>(dialog.GetDlgItem(IDC_DISCONNECT_AUTO))) {
              check->SetCheck(0);
              dialog.SendMessage(WM_COMMAND, (WPARAM(BN_CLICKED) << 16) | IDC_DISCONNECT_AUTO,
                                 reinterpret_cast<LPARAM>(check->m_hWnd));
            }
          dialog.SendMessage(WM_COMMAND, c.answer, 0);
        });
      page.SendMessage(WM_COMMAND, IDC_DISCONNECT, 0);
      QApplication::processEvents();
      EXPECT_EQ(opened, c.answer != 0);
      EXPECT_EQ(library_.Log(), c.log);
      // The notice (left a network) reaches the main dialog, which counts
      // the user as disconnected.
      EXPECT_EQ(d.UserDisconnected(), c.notice);
    });
  }
}

// Pictures of the status page with a current connection, kept in
// test-output/ and judged by Pillow (page_pictures.py).
TEST_F(StatusPageTest, PicturesOfTheCurrentConnection) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  const std::string folder = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR);
  fs::create_directories(folder);
  const std::string judge = std::string(TAMSO_SOURCE_DIR) + "/utility/shell/tests/page_pictures.py";
  const struct {
    const char* name;
    bool connected;
    NetworkEntry entry;
    int bars;
  } cases[] = {
      {"status_page_wpa", true, Entry("Bravo", "00:11:22:33:44:02", -50, 4, 7), 5},
      {"status_page_weak_open", true, Entry("Far Away", "00:11:22:33:44:03", -85), 1},
      {"status_page_not_connected", false, {}, 0},
  };
  Run([&](CUtilityDlg& d, CYourConnectionDlg& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      library_.Connection(c.connected ? &c.entry : nullptr);
      library_.Networks({Entry("Bravo", "00:11:22:33:44:02", 50, 4, 7), Entry("Far Away", "00:11:22:33:44:03", 85)});
      page.RequestScan();
      page.WaitForScan();
      page.UpdateCurrentBSSStatus();
      EXPECT_EQ(page.Connected(), c.connected);
      page.StartConnectionStatus();
      page.WaitForConnectionStatus();
      QApplication::processEvents();
      const std::string picture = folder + "/" + c.name + ".png";
      ASSERT_TRUE(page.GetWidget()->grab().toImage().save(QString::fromStdString(picture)));
      d.GetWidget()->grab().toImage().save(QString::fromStdString(folder + "/main_window_" + c.name + ".png"));
      std::string boxes;
      for (int id : {1161, 1162, 1242}) {
        QWidget* widget = page.GetDlgItem(id)->GetWidget();
        const QRect r = QRect(widget->mapTo(page.GetWidget(), QPoint(0, 0)), widget->size());
        boxes += " " + std::to_string(r.left()) + " " + std::to_string(r.top()) + " " + std::to_string(r.right() + 1) +
                 " " + std::to_string(r.bottom() + 1);
      }
      const std::string command = "/usr/bin/python3 '" + judge + "' connection '" + picture + "' " +
                                  std::to_string(c.bars) + " " + (c.connected && c.entry.nEncryption ? "1" : "0") +
                                  boxes;
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
  });
}

}  // namespace
