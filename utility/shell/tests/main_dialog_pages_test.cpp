// The main dialog and its pages: the network list copy is a chain of
// GlobalAlloc nodes with the status page's rows, each freed by the caller;
// the private messages, the window being shown and the removal re-check
// timer reach the pages they name.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/afx/messages/private_messages.h"
#include "platform/afx/messages/window_timers.h"
#include "platform/win32/system/global_memory.h"
#include "platform/win32/processes/library_loader.h"
#include "utility/shell/main_dialog/network_entries.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

NetworkEntry Entry(const char* ssid, const char* bssid, int rssi, int encryption, int auth, int channel, int type) {
  NetworkEntry e;
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.szSsid, sizeof e.szSsid, "%s", ssid);
  std::snprintf(e.szBssid, sizeof e.szBssid, "%s", bssid);
  e.nRssi = rssi;
  e.nEncryption = encryption;
  e.nAuthMode = auth;
  e.cChannel = static_cast<uint8_t>(channel);
  e.nNetworkType = type;
  return e;
}

class MainDialogPagesTest : public ShellTest {
 protected:
  ProgramFolder folder{{true, true, false, ProgramFolder::AdapterLibrary::kScripted}};
};

// The copy carries SSID, BSSID, cipher, signal, network type and, for a
// secured network only, the authentication class; the channel stays 0. It is
// the status page's list as a scan made it, in the page's order (by SSID),
// and given out only while the adapter is present.
TEST_F(MainDialogPagesTest, NetworkListCopyIsAChainOfGlobalBlocks) {
  ScriptedLibrary library;
  SetUpScriptedCard(library);
  if (HasFatalFailure()) return;
  g_bShowAll = false;
  // The checks in a function of their own, so that a failed assertion still
  // ends the program below.
  const auto check = [&](CUtilityDlg& d) {
    CYourConnectionDlg& page = d.StatusPage();
    page.WaitForScan();
    ASSERT_TRUE(page.AdapterPresent());
    NetworkEntry* const untouched = reinterpret_cast<NetworkEntry*>(&page);  // not a chain
    NetworkEntry* first = untouched;
    EXPECT_EQ(d.GetNetworkList(&first), 0);  // nothing found yet: an empty chain
    EXPECT_EQ(first, nullptr);

    library.Networks({Entry("Home", "00:11:22:33:44:55", 48, 4, 7, 6, 0),
                      Entry("Cafe", "00:0A:0B:0C:0D:0E", 71, 0, 3, 11, 0),
                      Entry("Peer", "02:00:00:00:00:01", 60, 1, 1, 3, 1)});
    page.RequestScan();
    page.WaitForScan();
    const size_t blocksBefore = win32::LiveGlobalBlocks();
    const int count = d.GetNetworkList(&first);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(win32::LiveGlobalBlocks(), blocksBefore + 3);
    std::vector<NetworkEntry*> nodes;
    for (NetworkEntry* node = first; node != nullptr && nodes.size() < 10; node = node->pNext) nodes.push_back(node);
    ASSERT_EQ(nodes.size(), 3u);
    const struct {
      const char* ssid;
      const char* bssid;
      int rssi, encryption, auth, type;
    } expected[] = {{"Cafe", "00:0A:0B:0C:0D:0E", 71, 0, 0, 0},  // open: no authentication class
                    {"Home", "00:11:22:33:44:55", 48, 4, 7, 0},
                    {"Peer", "02:00:00:00:00:01", 60, 1, 1, 1}};
    for (size_t i = 0; i < nodes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(GlobalSize(nodes[i]), sizeof(NetworkEntry));
      EXPECT_STREQ(nodes[i]->szSsid, expected[i].ssid);
      EXPECT_STREQ(nodes[i]->szBssid, expected[i].bssid);
      EXPECT_EQ(nodes[i]->nRssi, expected[i].rssi);
      EXPECT_EQ(nodes[i]->nEncryption, expected[i].encryption);
      EXPECT_EQ(nodes[i]->nAuthMode, expected[i].auth);
      EXPECT_EQ(nodes[i]->cChannel, 0);
      EXPECT_EQ(nodes[i]->nNetworkType, expected[i].type);  // the ad hoc peer stays ad hoc
      EXPECT_EQ(nodes[i]->dwNextSlot, 0u);
    }
    // The copy is the caller's own: a later scan leaves it as it was.
    library.Networks({Entry("Other", "00:11:22:33:44:66", 50, 0, 0, 1, 0)});
    page.RequestScan();
    page.WaitForScan();
    EXPECT_STREQ(nodes[0]->szSsid, "Cafe");
    for (NetworkEntry* node : nodes) EXPECT_EQ(GlobalFree(node), nullptr);
    EXPECT_EQ(win32::LiveGlobalBlocks(), blocksBefore);

    // Without the adapter nothing is given and the caller's pointer stays;
    // back, the page lists what its next scan finds.
    page.OnAdapterRemoved();
    page.WaitForScan();
    first = untouched;
    EXPECT_EQ(page.CopyNetworkList(&first), 0);
    EXPECT_EQ(first, untouched);
    page.OnAdapterArrived();
    page.RequestScan();
    page.WaitForScan();
    first = nullptr;
    EXPECT_EQ(d.GetNetworkList(&first), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->szSsid, "Other");
    FreeNetworkChain(first);
    EXPECT_EQ(win32::LiveGlobalBlocks(), blocksBefore);
  };
  RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    check(d);
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
}

TEST_F(MainDialogPagesTest, MessagesReachThePages) {
  RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    CYourConnectionDlg& status = d.StatusPage();
    for (WPARAM state : {1, 0, 1}) {
      SCOPED_TRACE(state);
      d.SendMessage(WM_ZERO_CONFIG_STATE, state, 0);
      EXPECT_EQ(d.ZeroConfigActive(), state == 1);
      EXPECT_EQ(status.ZeroConfigActive(), state == 1);
      EXPECT_EQ(d.ProfilesPage().ZeroConfigLocked(), state == 1);
      // Either way the page rescans at once.
      EXPECT_TRUE(afx::HasWindowTimer(status.m_hWnd, kScanNowTimer));
      status.KillTimer(kScanNowTimer);
    }
    d.SendMessage(WM_ZERO_CONFIG_STATE, 0, 0);
    status.KillTimer(kScanNowTimer);

    // Section "000" of the language's tip file shows its title and first page.
    const std::string tipsFolder = folder.path() + "/tips";
    std::filesystem::create_directories(tipsFolder + "/lang");
    std::ofstream(tipsFolder + "/lang/en.ini") << "[000]\ntitle=Not in range\np1=Move closer\n";
    g_strProgramFolder = tipsFolder;
    d.SendMessage(WM_REFRESH_STATUS_PAGE, 0, 0);
    EXPECT_TRUE(status.TipsLoaded());
    EXPECT_EQ(status.TipValues(), (std::vector<std::string>{"Not in range", "Move closer"}));
    EXPECT_EQ(status.GetDlgItem(1163)->GetWindowTextString(), "Not in range");
    EXPECT_EQ(status.GetDlgItem(1164)->GetWindowTextString(), "Move closer");
    // Refresh scans at once, and only with an adapter.
    d.SendMessage(WM_REFRESH_NETWORKS, 0, 0);
    EXPECT_FALSE(afx::HasWindowTimer(status.m_hWnd, kScanNowTimer));
    status.OnAdapterArrived();
    for (UINT_PTR timer : {kArrivalTimer, kStatusCheckTimer}) status.KillTimer(timer);
    d.SendMessage(WM_REFRESH_NETWORKS, 0, 0);
    EXPECT_TRUE(afx::HasWindowTimer(status.m_hWnd, kScanNowTimer));
    status.KillTimer(kScanNowTimer);

    // Shown again: a reachability check only while the status page is the
    // active one (with the adapter there, a check runs on its worker).
    d.SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(status.CheckingStatus());
    d.ShowWindow(SW_SHOW);
    EXPECT_TRUE(status.CheckingStatus());
    status.WaitForConnectionStatus();
    d.ShowWindow(SW_SHOW);  // already shown: no second check
    EXPECT_FALSE(status.CheckingStatus());
    d.PropertySheet()->SetActivePage(1);
    d.ShowWindow(SW_HIDE);
    d.ShowWindow(SW_SHOW);
    EXPECT_FALSE(status.CheckingStatus());
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
}

TEST_F(MainDialogPagesTest, RemovalRecheckTellsThePagesWhenTheAdapterIsGone) {
  const struct {
    const char* why;
    bool asleep;
    int presenceAnswer;
    bool toldRemoved;
  } cases[] = {
      {"the presence library finds the adapter", false, 0, false},
      {"the adapter is gone", false, 1, true},
      {"asleep: the re-check does nothing", true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    afx::VirtualTimeSource clock;
    afx::SetTimeSource(&clock);
    g_bAdapterAsleep = c.asleep;
    bool timerLeft = true, userDisconnected = !c.toldRemoved;
    std::vector<bool> present;
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      // An adapter library is bound: without one nothing counts as removed.
      g_hAdapterLibrary = LoadLibraryA("Tamsolib.dll");
      ASSERT_NE(g_hAdapterLibrary, nullptr);
      auto answer = win32::ProcAddress<void (*)(int)>(d.PresenceModule(), "ScriptedSetDeviceRemoved");
      ASSERT_NE(answer, nullptr);
      answer(c.presenceAnswer);
      d.StatusPage().OnAdapterArrived();
      d.ProfilesPage().OnAdapterArrived();
      d.OptionsPage().OnAdapterArrived();
      d.SetTimer(kRemovalRecheckTimer, kRemovalRecheckDelayMs);
      clock.Advance(kRemovalRecheckDelayMs - 1);
      EXPECT_TRUE(d.StatusPage().AdapterPresent());
      clock.Advance(1);
      timerLeft = afx::HasWindowTimer(d.m_hWnd, kRemovalRecheckTimer);
      userDisconnected = d.UserDisconnected();
      present = {d.StatusPage().AdapterPresent(), d.ProfilesPage().AdapterPresent(), d.OptionsPage().AdapterPresent()};
      EXPECT_FALSE(d.AdapterOpened());
      answer(0);
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    afx::SetTimeSource(nullptr);
    EXPECT_FALSE(timerLeft);  // one-shot
    EXPECT_EQ(userDisconnected, c.toldRemoved);
    EXPECT_EQ(present, std::vector<bool>(3, !c.toldRemoved));
  }
}

}  // namespace
