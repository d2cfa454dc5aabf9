// The status page's network list over the scripted adapter library, bound
// as Tamsolib to a brand card at start-up (so the page scans on its
// worker): the merge of the library's answers into rows, the sort by
// column clicks with the selection following its access point, the cells
// the list control is told, and the page's picture judged by Pillow.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QImage>

#include "platform/afx/messages/private_messages.h"
#include "platform/kernel/tests/run_folder.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/system/system_version.h"
#include "platform/win32/tests/network_card_fixture.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

NetworkEntry Entry(const char* ssid, const char* bssid, int rssi, int encryption = 0, int auth = 0, int channel = 6,
                   int type = 0) {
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

WirelessProfile Profile(const char* name, const char* bssid, bool advanced = false) {
  WirelessProfile p;
  std::memset(&p, 0, sizeof p);
  p.wVersion = kWirelessProfileVersion;
  std::snprintf(p.szProfileName, sizeof p.szProfileName, "%s", name);
  std::snprintf(p.szBssid, sizeof p.szBssid, "%s", bssid);
  p.bInUse = 1;
  p.bAdvancedOpened = advanced ? 1 : 0;
  return p;
}

using Library = ScriptedLibrary;

class NetworkListTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetUpScriptedCard(library_);
    if (HasFatalFailure()) return;
    g_bShowAll = false;
  }
  // Runs the program with the status page bound; `body` gets the page.
  void Run(const std::function<void(CUtilityDlg&, CYourConnectionDlg&)>& body,
           const std::vector<std::string>& commandLine = {"Tamsoview"}) {
    RunStart(folder_.path(), commandLine, [&](CUtilityDlg& d) {
      CYourConnectionDlg& page = d.StatusPage();
      page.WaitForScan();
      EXPECT_TRUE(page.AdapterPresent());
      body(d, page);
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
  }
  static void Scan(CYourConnectionDlg& page) {
    page.RequestScan();
    page.WaitForScan();
  }
  static std::vector<std::string> Ssids(CYourConnectionDlg& page) {
    std::vector<std::string> ssids;
    for (const NetworkRow& row : page.NetworkRows()) ssids.push_back(row.strSsid);
    return ssids;
  }
  static std::vector<std::string> Bssids(CYourConnectionDlg& page) {
    std::vector<std::string> bssids;
    for (const NetworkRow& row : page.NetworkRows()) bssids.push_back(row.szBssid);
    return bssids;
  }
  static ListCellInfo Cell(CYourConnectionDlg& page, int row, int column) {
    ListCellInfo info;
    info.m_nRow = row;
    info.m_nColumn = column;
    page.SendMessage(WM_LIST_GETCELLINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  }
  static void ClickColumn(CYourConnectionDlg& page, int column) {
    NMLISTVIEW notice;
    std::memset(&notice, 0, sizeof notice);
    notice.hdr.hwndFrom = page.NetworkList().m_hWnd;
    notice.hdr.idFrom = IDC_NETWORK_LIST;
    notice.hdr.code = LVN_COLUMNCLICK;
    notice.iItem = -1;
    notice.iSubItem = column;
    page.SendMessage(WM_NOTIFY, IDC_NETWORK_LIST, reinterpret_cast<LPARAM>(&notice));
  }
  static int Selected(CYourConnectionDlg& page) { return page.NetworkList().GetNextItem(-1, LVNI_SELECTED); }

  ProgramFolder folder_{{true, true, false, ProgramFolder::AdapterLibrary::kScripted}};
  Library library_;
};

TEST_F(NetworkListTest, LibraryAnswersBecomeOneRowPerNetwork) {
  // Markup and a 32-character SSID are plain text to the list.
  const std::string longest(32, 'W');
  std::vector<NetworkEntry> hundred;
  for (int i = 0; i < 100; ++i) {
    char ssid[33], bssid[18];
    std::snprintf(ssid, sizeof ssid, "Net %03d", i);
    std::snprintf(bssid, sizeof bssid, "02:00:00:00:%02X:%02X", i / 256, i % 256);
    hundred.push_back(Entry(ssid, bssid, 40 + i % 50));
  }
  const struct {
    const char* why;
    std::vector<NetworkEntry> answer;
    bool showAll;
    std::vector<std::string> ssids;   // rows after the scan, sorted by SSID
    std::vector<std::string> bssids;  // empty: not checked
  } cases[] = {
      {"one row per SSID: the stronger signal wins, whatever the letters' case",
       {Entry("Home", "00:11:22:33:44:01", 70), Entry("Cafe", "00:11:22:33:44:02", 50),
        Entry("HOME", "00:11:22:33:44:03", -60)},
       false, {"Cafe", "HOME"}, {"00:11:22:33:44:02", "00:11:22:33:44:03"}},
      {"equal signals keep the one reported first",
       {Entry("Home", "00:11:22:33:44:01", 60), Entry("Home", "00:11:22:33:44:03", 60)},
       false, {"Home"}, {"00:11:22:33:44:01"}},
      {"an empty answer leaves the list as it was", {}, false, {"Home"}, {"00:11:22:33:44:01"}},
      {"showall: every access point its own row",
       {Entry("Home", "00:11:22:33:44:01", 60), Entry("Home", "00:11:22:33:44:03", 50)},
       true, {"Home", "Home"}, {}},
      {"markup and the longest SSID",
       {Entry("<b>&amp;</b>", "00:11:22:33:44:05", 40), Entry(longest.c_str(), "00:11:22:33:44:06", 45)},
       false, {"<b>&amp;</b>", longest}, {}},
  };
  // A stored profile of the markup network's access point, its name of
  // markup at the longest a profile name has.
  const std::string markupName = "<a href='x'>&lt;" + std::string(16, 'P');
  ASSERT_EQ(markupName.size(), 32u);
  library_.Profiles({Profile(markupName.c_str(), "00:11:22:33:44:05")});
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      g_bShowAll = c.showAll;
      library_.Networks(c.answer);
      Scan(page);
      EXPECT_EQ(Ssids(page), c.ssids);
      if (!c.bssids.empty()) {
        EXPECT_EQ(Bssids(page), c.bssids);
      }
      EXPECT_EQ(page.NetworkList().GetItemCount(), int(c.ssids.size()));
      // The list shows the BSSID column with showall, the type column without.
      EXPECT_EQ(page.NetworkList().Impl().m_columns[7]->shown, c.showAll);
      EXPECT_EQ(page.NetworkList().Impl().m_columns[6]->shown, !c.showAll);
      // Every answer with networks is handed back once.
      for (int row = 0; row < int(c.ssids.size()); ++row)
        for (int column = 0; column < 8; ++column) Cell(page, row, column);
    }
    // The cells carry the markup as plain text, the names whole.
    EXPECT_STREQ(Cell(page, 0, 1).m_strText, "<b>&amp;</b>");
    EXPECT_STREQ(Cell(page, 0, 2).m_strText, markupName.c_str());
    EXPECT_STREQ(Cell(page, 1, 1).m_strText, longest.c_str());
    EXPECT_STREQ(Cell(page, 1, 2).m_strText, "-");
    g_bShowAll = false;
    // The profile page may refresh from the library meanwhile (as it does
    // when told of a change): every answer, whoever asked, is handed back once.
    const int foundBefore = library_.Calls(0), freedBefore = library_.Calls(1);
    library_.Networks(hundred);
    Scan(page);
    EXPECT_EQ(page.NetworkRows().size(), 100u);
    EXPECT_GT(library_.Calls(0), foundBefore);
    EXPECT_EQ(library_.Calls(1) - freedBefore, library_.Calls(0) - foundBefore);
    for (int row = 0; row < 100; row += 33) EXPECT_STREQ(Cell(page, row, 1).m_strText, page.NetworkRows()[row].strSsid.c_str());
  });
}

// Without a library there is no adapter and nothing to scan; a library
// that could not open its adapter still counts as bound, and its answers
// (-1, nothing written) leave the list empty. Nothing is handed back, and
// the copy for the other pages is empty.
TEST_F(NetworkListTest, WithoutALibraryOrAnOpenAdapterTheListStaysEmpty) {
  const struct {
    const char* why;
    ProgramFolder::AdapterLibrary library;
    int openResult;
    bool present;
  } cases[] = {{"no library", ProgramFolder::AdapterLibrary::kNone, kOpenApiOpened, false},
               {"OpenAPI fails", ProgramFolder::AdapterLibrary::kScripted, kOpenApiFailed, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    library_.Get<void (*)()>("ScriptedReset")();
    library_.Get<void (*)(int)>("ScriptedSetOpenResult")(c.openResult);
    library_.Networks({Entry("Home", "00:11:22:33:44:01", 50), Entry("Cafe", "00:11:22:33:44:02", 60)});
    g_hAdapterLibrary = nullptr;
    ProgramFolder folder({true, true, false, c.library});
    RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
      CYourConnectionDlg& page = d.StatusPage();
      page.WaitForScan();
      EXPECT_EQ(page.AdapterPresent(), c.present);
      page.OnRefresh();
      Scan(page);
      EXPECT_TRUE(page.NetworkRows().empty());
      EXPECT_EQ(page.NetworkList().GetItemCount(), 0);
      NetworkEntry* copy = reinterpret_cast<NetworkEntry*>(0x1);
      EXPECT_EQ(page.CopyNetworkList(&copy), 0);
      if (c.present) {
        EXPECT_EQ(copy, nullptr);
        EXPECT_GE(library_.Calls(0), 1);  // it was asked
      } else {
        EXPECT_EQ(copy, reinterpret_cast<NetworkEntry*>(0x1));  // left as it was
      }
      d.PostMessage(WM_EXIT_UTILITY, 0, 0);
    });
    EXPECT_EQ(library_.Calls(1), 0);  // no list handed back
  }
  library_.Get<void (*)()>("ScriptedReset")();
}

TEST_F(NetworkListTest, ProfilesAndTheConnectedRow) {
  library_.Profiles({Profile("Office", "00:11:22:33:44:0a", true), Profile("Other", "00:11:22:33:44:99")});
  const NetworkEntry connected = Entry("Office", "00:11:22:33:44:0A", -45, 4, 7, 11);
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    library_.Connection(&connected);
    library_.Networks({Entry("Office", "00:11:22:33:44:0A", 62, 4, 7, 11), Entry("Guest", "00:11:22:33:44:0B", 55)});
    Scan(page);
    ASSERT_EQ(Ssids(page), (std::vector<std::string>{"Guest", "Office"}));
    const NetworkRow& office = page.NetworkRows()[1];
    EXPECT_EQ(office.strProfileName, "Office");  // its BSSID, in other letters' case
    EXPECT_EQ(office.bConnected, 1);
    EXPECT_EQ(office.nRssi, -45);  // the connection's signal, not the scan's
    EXPECT_EQ(page.NetworkRows()[0].strProfileName, "-");
    EXPECT_EQ(page.NetworkRows()[0].bConnected, 0);
    EXPECT_EQ(Cell(page, 1, 0).m_nImage, 0);   // the antenna mark
    EXPECT_EQ(Cell(page, 0, 0).m_nImage, -1);  // nothing
    EXPECT_EQ(page.ConnectionKindText(), EnglishText(2195));  // the profile's advanced part was opened

    // A stronger access point of the same SSID takes the row: no mark.
    library_.Networks({Entry("Office", "00:11:22:33:44:0A", 62), Entry("Office", "00:11:22:33:44:0C", 30)});
    Scan(page);
    ASSERT_EQ(page.NetworkRows().size(), 1u);
    EXPECT_STREQ(page.NetworkRows()[0].szBssid, "00:11:22:33:44:0C");
    EXPECT_EQ(page.NetworkRows()[0].bConnected, 0);
    EXPECT_EQ(page.NetworkRows()[0].strProfileName, "-");  // another access point of the SSID
    EXPECT_EQ(library_.Calls(5), library_.Calls(4));  // every connection answer handed back
  });
}

TEST_F(NetworkListTest, ColumnClicksSortAndTheSelectionFollowsItsAccessPoint) {
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    library_.Networks({Entry("Beta", "00:00:00:00:00:02", 70, 2, 2, 1), Entry("alpha", "00:00:00:00:00:01", 50, 0, 0, 11),
                       Entry("Gamma", "00:00:00:00:00:03", 60, 4, 7, 6, 1)});
    Scan(page);
    EXPECT_EQ(Ssids(page), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));  // SSID, case-blind
    page.NetworkList().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // Beta
    const struct {
      int column;
      std::vector<std::string> ssids;
    } clicks[] = {
        {3, {"alpha", "Gamma", "Beta"}},  // strongest first
        {3, {"Beta", "Gamma", "alpha"}},  // weakest first
        {3, {"alpha", "Gamma", "Beta"}},
        {0, {"alpha", "Gamma", "Beta"}},  // column 0 changes nothing
        {5, {"Beta", "Gamma", "alpha"}},  // channel
        {4, {"alpha", "Beta", "Gamma"}},  // cipher class
        {6, {"Gamma", "alpha", "Beta"}},  // ad hoc first; equal types keep their order
        {1, {"alpha", "Beta", "Gamma"}},
        {1, {"Gamma", "Beta", "alpha"}},
    };
    for (const auto& click : clicks) {
      SCOPED_TRACE(click.column);
      ClickColumn(page, click.column);  // the shown column, as the header reports it
      EXPECT_EQ(Ssids(page), click.ssids);
      ASSERT_GE(Selected(page), 0);
      EXPECT_EQ(page.NetworkRows()[Selected(page)].strSsid, "Beta");
    }
    // Rescanned without Beta's access point: nothing is selected.
    library_.Networks({Entry("alpha", "00:00:00:00:00:01", 50), Entry("Gamma", "00:00:00:00:00:03", 60)});
    Scan(page);
    EXPECT_EQ(Selected(page), -1);
  });
}

TEST_F(NetworkListTest, CellsOfARow) {
  const struct {
    const char* why;
    NetworkEntry entry;
    int signalImage;
    int securityImage;  // -1: the text "-"
  } cases[] = {
      {"81: one bar, open", Entry("A", "00:00:00:00:00:01", 81), 1, -1},
      {"71: two bars, TKIP with a pre-shared key", Entry("A", "00:00:00:00:00:01", 71, 2, 2), 2, 6},
      {"70: three bars, TKIP with 802.1X", Entry("A", "00:00:00:00:00:01", -70, 2, 3), 3, 9},
      {"67: three bars, AES with a pre-shared key", Entry("A", "00:00:00:00:00:01", 67, 3, 2), 3, 10},
      {"66: four bars, AES", Entry("A", "00:00:00:00:00:01", 66, 3, 7), 4, 11},
      {"57: four bars, WEP", Entry("A", "00:00:00:00:00:01", 57, 1, 1), 4, 12},
      {"56: five bars, CCMP", Entry("A", "00:00:00:00:00:01", 56, 4, 7), 5, 12},
  };
  Run([&](CUtilityDlg&, CYourConnectionDlg& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      library_.Networks({c.entry});
      Scan(page);
      ASSERT_EQ(page.NetworkRows().size(), 1u);
      EXPECT_EQ(Cell(page, 0, 3).m_nImage, c.signalImage);
      const ListCellInfo security = Cell(page, 0, 4);
      EXPECT_EQ(security.m_nImage, c.securityImage);
      if (c.securityImage < 0) {
        EXPECT_STREQ(security.m_strText, "-");
      }
    }
    library_.Networks({Entry("Peer", "02:00:00:00:00:09", 60, 0, 0, 13, 1)});
    Scan(page);
    const ListCellInfo ssid = Cell(page, 0, 1), profile = Cell(page, 0, 2), channel = Cell(page, 0, 5),
                       type = Cell(page, 0, 6), bssid = Cell(page, 0, 7);
    EXPECT_STREQ(ssid.m_strText, "Peer");
    EXPECT_TRUE(ssid.m_bBold);
    EXPECT_STREQ(ssid.m_strFaceName, "Tahoma");
    EXPECT_STREQ(profile.m_strText, "-");
    EXPECT_TRUE(profile.m_bItalic);
    EXPECT_EQ(profile.m_crText, 0x999999u);
    EXPECT_STREQ(channel.m_strText, "13");
    EXPECT_EQ(std::string(type.m_strText), EnglishText(2197));
    EXPECT_EQ(type.m_nImage, 7);
    EXPECT_FALSE(type.m_bCenterImage);
    EXPECT_STREQ(bssid.m_strText, "02:00:00:00:00:09");
    g_bShowAll = true;  // the BSSID takes the type column's place
    EXPECT_STREQ(Cell(page, 0, 6).m_strText, "02:00:00:00:00:09");
    g_bShowAll = false;
  });
}

// Pictures of the status page with its list and of the options page, kept
// in test-output/ and judged by Pillow (page_pictures.py).
TEST_F(NetworkListTest, PicturesOfTheStatusAndOptionsPages) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  const std::string folder = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR);
  QDir().mkpath(QString::fromStdString(folder));
  const std::string judge = std::string(TAMSO_SOURCE_DIR) + "/utility/shell/tests/page_pictures.py";
  const NetworkEntry connected = Entry("Bravo", "00:11:22:33:44:02", -50, 4, 7, 6);
  Run([&](CUtilityDlg& d, CYourConnectionDlg& page) {
    library_.Connection(&connected);
    library_.Networks({Entry("Charlie", "00:11:22:33:44:03", 75, 0, 0, 11), Entry("Alpha", "00:11:22:33:44:01", 60, 1, 1, 1),
                       Entry("Bravo", "00:11:22:33:44:02", 52, 4, 7, 6)});
    Scan(page);
    ASSERT_EQ(Ssids(page), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    const std::string statusPicture = folder + "/status_page_networks.png";
    ASSERT_TRUE(d.GetWidget()->grab().toImage().save(QString::fromStdString(folder + "/main_window_networks.png")));
    ASSERT_TRUE(page.NetworkList().GetWidget()->grab().toImage().save(QString::fromStdString(statusPicture)));
    RECT row0, row1, column0, column4;
    ASSERT_TRUE(page.NetworkList().GetSubItemRect(0, 0, LVIR_BOUNDS, &row0));
    ASSERT_TRUE(page.NetworkList().GetSubItemRect(1, 0, LVIR_BOUNDS, &row1));
    ASSERT_TRUE(page.NetworkList().GetSubItemRect(0, 0, LVIR_BOUNDS, &column0));
    ASSERT_TRUE(page.NetworkList().GetSubItemRect(0, 4, LVIR_BOUNDS, &column4));
    // The list's own columns: column 0 ends where column 1 begins.
    RECT column1;
    ASSERT_TRUE(page.NetworkList().GetSubItemRect(0, 1, LVIR_BOUNDS, &column1));
    const int height = row1.top - row0.top;
    const std::string status = "/usr/bin/python3 '" + judge + "' status '" + statusPicture + "' " +
                               std::to_string(row0.top + 2) + " " + std::to_string(height) + " " +
                               std::to_string(column1.left - 36 + 2) + " " + std::to_string(column1.left - 2) + " " +
                               std::to_string(column4.left + 2) + " " + std::to_string(column4.right - 2);
    EXPECT_EQ(std::system(status.c_str()), 0) << status;

    ASSERT_TRUE(d.PropertySheet()->SetActivePage(2));
    const std::string optionsPicture = folder + "/options_page.png";
    ASSERT_TRUE(d.OptionsPage().GetWidget()->grab().toImage().save(QString::fromStdString(optionsPicture)));
    const std::string options = "/usr/bin/python3 '" + judge + "' options '" + optionsPicture + "'";
    EXPECT_EQ(std::system(options.c_str()), 0) << options;
  });
}

}  // namespace
