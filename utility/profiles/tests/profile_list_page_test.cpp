// The profile list page over the scripted profile library, bound as
// Tamsolib at start-up: the rows the library's answers give and their
// cells, the calls the buttons make into the library in their order with
// the messages to the main dialog, the moves and the order file, the
// buttons' enabling, the adapter's removal and return, the best-profile
// choice, and a picture of the page judged by Pillow.
#include "utility/profiles/tests/profile_page_fixture.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/tests/run_folder.h"
#include "utility/shell/app/utility_globals.h"

namespace {

using namespace profile_tests;

// The rows of a table of library answers, and the list's count.
TEST_F(ProfileListTest, LibraryAnswersBecomeRows) {
  const std::string longest = "<b>" + std::string(25, 'x') + "</b>";  // 32 characters
  ASSERT_EQ(longest.size(), 32u);
  std::vector<WirelessProfile> hundred;
  // The expected names are collected in store order, so the comparison below also fails if the
  // page sorts or drops rows.
  Names hundredNames;
  for (int i = 0; i < 100; ++i) {
    hundred.push_back(Profile("Profile " + std::to_string(i), "Net"));
    hundredNames.push_back("Profile " + std::to_string(i));
  }
  WirelessProfile unused = Profile("Unused", "Net");
  // The record lies between two used ones in its case, so a page that stopped at the first unused
  // record would lose B.
  unused.bInUse = 0;
  const struct {
    const char* why;
    std::vector<WirelessProfile> store;
    int result;  // 0: the store's count
    Names rows;
  } cases[] = {
      {"no profiles", {}, 0, {}},
      {"the most the library keeps, in its order", hundred, 0, hundredNames},
      {"records not in use are left out", {Profile("A", "Net"), unused, Profile("B", "Net")}, 0, {"A", "B"}},
      {"markup at the longest name is a plain name", {Profile(longest, longest)}, 0, {longest}},
      {"the library failing (not open) leaves no row", {Profile("A", "Net")}, -1, {}},
      {"back from a failure", {Profile("A", "Net")}, 0, {"A"}},
  };
  // The cases share one page and their order matters: the failing case must clear the row left by
  // the case before it, and the last case must recover from that failure.
  Run([&](CUtilityDlg&, CMyConnections& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      Store(c.store);
      // The result is set again in each case, 0 included, so the -1 of the failing case does not
      // carry over into the next one.
      Get<void (*)(int)>("ScriptedSetProfilesResult")(c.result);
      page.RefreshProfileList();
      EXPECT_EQ(RowNames(page), c.rows);
      EXPECT_EQ(page.ProfileList().GetItemCount(), int(c.rows.size()));
      // A step of 33 samples rows 0, 33, 66 and 99 of the hundred. Short lists have only row 0
      // checked, and an empty one runs no pass.
      for (int row = 0; row < int(c.rows.size()); row += 33)
        EXPECT_EQ(std::string(Cell(page, row, 2).m_strText), c.rows[size_t(row)]);
    }
    // The page still holds the last case here, so row 0 is profile A.
    EXPECT_EQ(std::string(Cell(page, 0, 3).m_strText), "Net");
  });
}

// A failed load does not overwrite the saved order; the next good load
// applies it again.
TEST_F(ProfileListTest, AFailedLoadKeepsTheSavedOrder) {
  // The first byte is a string of its own because a hex escape takes every hex digit after it:
  // written together, the C of the first name would become part of the escape.
  orderFile_ = std::string("\xFF") + "C\r\nA\r\nB\r\n";
  Store({Profile("A", "Net"), Profile("B", "Net"), Profile("C", "Net")});
  // Set before Run, so that the load the page makes at start-up is already a failing one.
  Get<void (*)(int)>("ScriptedSetProfilesResult")(-1);
  Run([&](CUtilityDlg&, CMyConnections& page) {
    EXPECT_TRUE(RowNames(page).empty());
    // The first load still counts as pending after a failure. That is what lets the next good load
    // take its order from the file instead of from the library.
    EXPECT_TRUE(page.FirstLoadPending());
    EXPECT_EQ(FileBytes(page.OrderFilePath()), orderFile_);
    Get<void (*)(int)>("ScriptedSetProfilesResult")(0);
    page.RefreshProfileList();
    // The store holds A, B, C, so this order can only come from the saved file.
    EXPECT_EQ(RowNames(page), (Names{"C", "A", "B"}));
    Get<void (*)(int)>("ScriptedSetProfilesResult")(-1);
    page.RefreshProfileList();  // a later failure: the rows go, the file stays
    EXPECT_TRUE(RowNames(page).empty());
    EXPECT_EQ(FileBytes(page.OrderFilePath()), orderFile_);
    Get<void (*)(int)>("ScriptedSetProfilesResult")(0);
    page.RefreshProfileList();
    // The list was empty just before, so the order had to survive the failure somewhere other than
    // in the rows.
    EXPECT_EQ(RowNames(page), (Names{"C", "A", "B"}));
  });
}

// Each expected cell is traced from one of six profiles. The fifth and sixth arguments of Profile
// are the cipher and the authentication (2 and 4 are logged as enc=2 auth=4 in the button test),
// and the seventh is 1 for an ad hoc profile.
TEST_F(ProfileListTest, CellsOfARow) {
  WirelessProfile dated = Profile("Home", "HomeNet", "00:11:22:33:44:0A", true, 2, 2, 0);
  // The fields run year, month, day of week, day: the 4 is a Thursday and the 5 is the day, which
  // gives 03/05/26 below.
  dated.stLastConnected = {2026, 3, 4, 5, 14, 30, 0, 0};
  WirelessProfile old = Profile("Old", "OldNet", "00:11:22:33:44:0B", false, 0, 0, 1);
  // The last day of 1899, right at the edge below which the date cell stays blank.
  old.stLastConnected = {1899, 12, 0, 31, 0, 0, 0, 0};
  Store({dated, old, Profile("Aes", "N", "", false, 3, 7), Profile("Psk", "N", "", false, 3, 2),
         Profile("Wep", "N", "", false, 1, 1), Profile("Tkip", "N", "", false, 2, 3)});
  Networks({Entry("HomeNet", "00:11:22:33:44:0a", 47)});  // the BSSID in other letters' case
  const NetworkEntry current = Entry("HomeNet", "00:11:22:33:44:0A", -47);
  Connection(&current);
  Run([&](CUtilityDlg& d, CMyConnections& page) {
    // The scan has to be over before the refresh, because the rows take their signal from the
    // networks the status page holds.
    d.StatusPage().RequestScan();
    d.StatusPage().WaitForScan();
    page.RefreshProfileList();
    ASSERT_EQ(page.Rows().size(), 6u);
    EXPECT_EQ(page.Rows()[0].nSignal, -47);  // the status page's row of the connection has its signal
    // No scanned network matches OldNet, so the row gets the marker value instead of a signal.
    EXPECT_EQ(page.Rows()[1].nSignal, kNotInRange);
    EXPECT_TRUE(page.Connected());
    const ListCellInfo check = Cell(page, 0, 0), unchecked = Cell(page, 1, 0);
    EXPECT_TRUE(check.m_bCheckBox);
    // Only the checked bit is compared, since the state may hold other drawing flags as well.
    EXPECT_EQ(check.m_nCheckState & DFCS_CHECKED, DFCS_CHECKED);
    EXPECT_EQ(unchecked.m_nCheckState & DFCS_CHECKED, 0u);
    EXPECT_EQ(Cell(page, 0, 1).m_nImage, 0);   // connected
    EXPECT_EQ(Cell(page, 1, 1).m_nImage, -1);  // not
    const ListCellInfo name = Cell(page, 0, 2), ssid = Cell(page, 0, 3), date = Cell(page, 0, 4);
    EXPECT_TRUE(name.m_bItalic);
    EXPECT_STREQ(name.m_strFaceName, "Tahoma");
    EXPECT_STREQ(ssid.m_strText, "HomeNet");
    EXPECT_EQ(ssid.m_crText, 0x999999u);
    EXPECT_STREQ(date.m_strText, "03/05/26");
    EXPECT_STREQ(Cell(page, 1, 4).m_strText, "");  // before 1900: never
    // Home has 0 as its last argument and Old has 1, so the two rows cover both texts of this
    // column and both of its pictures.
    EXPECT_EQ(std::string(Cell(page, 0, 6).m_strText), EnglishText(2198));
    EXPECT_EQ(Cell(page, 0, 6).m_nImage, 8);
    EXPECT_EQ(std::string(Cell(page, 1, 6).m_strText), EnglishText(2197));
    EXPECT_EQ(Cell(page, 1, 6).m_nImage, 7);
    EXPECT_STREQ(Cell(page, 0, 7).m_strText, "00:11:22:33:44:0A");
    // The security column is out of view at start; shown, it gives the lock
    // pictures by cipher and authentication.
    EXPECT_FALSE(page.ProfileList().Impl().m_columns[5]->shown);
    EXPECT_FALSE(page.ProfileList().Impl().m_columns[8]->shown);
    page.ProfileList().Impl().ShowColumn(5, TRUE);
    // One entry for each row in store order. Home and Psk share authentication 2 but differ in
    // cipher, 2 against 3, and give 6 and 10, so the picture depends on both values. Old has
    // neither and gives no picture, only the dash checked below.
    const int security[] = {6, -1, 11, 10, 12, 9};
    for (int row = 0; row < 6; ++row) EXPECT_EQ(Cell(page, row, 5).m_nImage, security[row]) << row;
    EXPECT_STREQ(Cell(page, 1, 5).m_strText, "-");
  });
}

// What each button asks of the library, in order, and what the main
// dialog is told.
TEST_F(ProfileListTest, ButtonsCallTheLibraryInOrder) {
  const std::string connect = EnglishText(2006), disconnect = EnglishText(2007), remove = EnglishText(2115);
  // The log and the joined name are compared in every case, so an empty string there claims that
  // nothing was called or joined. An empty rowsAfter claims nothing, so a case cannot use it to
  // expect an empty list.
  const struct {
    const char* why;
    bool connected;
    std::vector<int> selected;
    std::function<void(CMyConnections&)> act;
    std::string log;
    Names rowsAfter;  // empty: not checked
    std::string joined;
    // The current access point's BSSID text when connected; by default
    // Home's in other letters' case.
    const char* connectedBssid = "00:11:22:33:44:0A";
  } cases[] = {
      {"Connect with a BSSID joins at once", false, {0}, [](CMyConnections& p) { Press(p, IDC_PROFILE_CONNECT); },
       "JoinNetwork Home\n", {}, "Home"},
      {"Connect without a BSSID, same security: the BSSID is stored, then the join", false, {1},
       [](CMyConnections& p) { Press(p, IDC_PROFILE_CONNECT); },
       "EditProfile Cafe<-Cafe auto=0 auth=4 enc=2 bssid=00:11:22:33:44:0C\nJoinNetwork Cafe\n", {}, "Cafe"},
      {"Connect, other security, settings cancelled: the classes are stored, no join", false, {2},
       [](CMyConnections& p) {
         // The answer is set up before the press because the dialog is modal and has to be closed
         // while the press is still running. It appears because the profile stores cipher 1 and
         // authentication 1 while the scanned network has 4 and 7. The cancelled case still logs
         // auth=7 enc=4, but with an empty BSSID.
         DialogAnswer answer(EnglishText(2161), IDCANCEL);
         Press(p, IDC_PROFILE_CONNECT);
       },
       "EditProfile Office<-Office auto=0 auth=7 enc=4 bssid=\n", {}, ""},
      {"Connect, other security, settings confirmed with the pass phrase it asks for: the classes and BSSID are "
       "stored, then the join",
       false, {2},
       [](CMyConnections& p) {
         // The callback works on the open dialog before OK is given, which is the only time its
         // key field can be filled.
         DialogAnswer answer(EnglishText(2161), IDOK, [](CWnd* dialog) {
           EXPECT_TRUE(dialog->GetDlgItem(1054)->IsWindowEnabled());  // WPA2-PSK: the key field
           dialog->GetDlgItem(1054)->SetWindowText("the office pass phrase");
         });
         Press(p, IDC_PROFILE_CONNECT);
       },
       "EditProfile Office<-Office auto=0 auth=7 enc=4 bssid=00:11:22:33:44:0D\nJoinNetwork Office\n", {}, "Office"},
      {"a double click off the check box connects", false, {0},
       [](CMyConnections& p) {
         // The notice is sent as the list control would send it. iItem stays 0 from the braces, so
         // the click is on Home's row, and iSubItem is the column.
         NMITEMACTIVATE notice{};
         notice.hdr = {p.ProfileList().m_hWnd, IDC_PROFILE_LIST, NM_DBLCLK};
         notice.iSubItem = 2;
         p.SendMessage(WM_NOTIFY, IDC_PROFILE_LIST, reinterpret_cast<LPARAM>(&notice));
       },
       "JoinNetwork Home\n", {}, "Home"},
      {"a double click on the check box column does not", false, {0},
       [](CMyConnections& p) {
         // Row and selection are the same as in the case before, so the column alone decides that
         // nothing is joined.
         NMITEMACTIVATE notice{};
         notice.hdr = {p.ProfileList().m_hWnd, IDC_PROFILE_LIST, NM_DBLCLK};
         notice.iSubItem = 0;
         p.SendMessage(WM_NOTIFY, IDC_PROFILE_LIST, reinterpret_cast<LPARAM>(&notice));
       },
       "", {}, ""},
      {"Delete the connected row and another: leave first, then remove both", true, {0, 1},
       [&](CMyConnections& p) {
         // The connected BSSID of this case ends in 0a exactly as Home's stored text does, so Home
         // is recognised as the connected row. Both names then go into a single remove call.
         DialogAnswer answer(remove, IDOK);
         Press(p, IDC_PROFILE_DELETE);
       },
       "LeaveNetwork Home\nRemoveProfileList Home Cafe\n", {"Office", "Away"}, "", "00:11:22:33:44:0a"},
      {"Delete compares the BSSID in its case: a text in other letters' case removes without leaving", true, {0},
       [&](CMyConnections& p) {
         // Home is stored with 0a and the default connected text ends in 0A, so the two differ and
         // no LeaveNetwork is logged.
         DialogAnswer answer(remove, IDOK);
         Press(p, IDC_PROFILE_DELETE);
       },
       "RemoveProfileList Home\n", {"Cafe", "Office", "Away"}, ""},
      {"Delete cancelled keeps the connection and the profiles", true, {0},
       [&](CMyConnections& p) {
         DialogAnswer answer(remove, IDCANCEL);
         Press(p, IDC_PROFILE_DELETE);
       },
       "", {"Home", "Cafe", "Office", "Away"}, ""},
      {"Disconnect with auto-connect switched off: stored, then left", true, {},
       [&](CMyConnections& p) {
         // Unlike Delete, Disconnect finds Home although the connected text ends in 0A and the
         // stored one in 0a.
         DialogAnswer answer(disconnect, IDOK, [](CWnd* dialog) {
           // The box starts from the profile's flag, which is on for Home, so one click switches
           // it off and auto=0 is stored before the leave.
           static_cast<QAbstractButton*>(dialog->GetDlgItem(IDC_DISCONNECT_AUTO)->GetWidget())->click();
         });
         Press(p, IDC_PROFILE_DISCONNECT);
       },
       "EditProfile Home<-Home auto=0 auth=4 enc=2 bssid=00:11:22:33:44:0a\nLeaveNetwork Home\n", {}, ""},
      {"Disconnect confirmed untouched only leaves", true, {},
       [&](CMyConnections& p) {
         DialogAnswer answer(disconnect, IDOK);
         Press(p, IDC_PROFILE_DISCONNECT);
       },
       "LeaveNetwork Home\n", {}, ""},
      {"Disconnect cancelled does nothing", true, {},
       [&](CMyConnections& p) {
         DialogAnswer answer(disconnect, IDCANCEL);
         Press(p, IDC_PROFILE_DISCONNECT);
       },
       "", {}, ""},
      {"Disconnect while not connected does nothing", false, {},
       [](CMyConnections& p) { Press(p, IDC_PROFILE_DISCONNECT); }, "", {}, ""},
      {"Disconnect with no stored profile of the current access point does nothing", true, {},
       [](CMyConnections& p) { Press(p, IDC_PROFILE_DISCONNECT); }, "", {}, "", "00:11:22:33:44:99"},
      {"the check box stores the flag", false, {},
       [](CMyConnections& p) {
         // The first field is the row, the third the new state and the last whether the click hit
         // the box. Home starts with the flag on, so auto=0 in the log is a real change.
         CellCheckNotify notice{0, 0, false, true};
         p.SendMessage(WM_LIST_CHECKCHANGED, 0, reinterpret_cast<LPARAM>(&notice));
       },
       "EditProfile Home<-Home auto=0 auth=4 enc=2 bssid=00:11:22:33:44:0a\n", {}, ""},
      {"a click beside the check box, or on a row that is gone, stores nothing", false, {},
       [](CMyConnections& p) {
         // Each notice fails on one count only: the first names a good row but misses the box, the
         // second hits a box on row 9 of a list of four.
         CellCheckNotify beside{0, 0, false, false}, gone{9, 0, false, true};
         p.SendMessage(WM_LIST_CHECKCHANGED, 0, reinterpret_cast<LPARAM>(&beside));
         p.SendMessage(WM_LIST_CHECKCHANGED, 0, reinterpret_cast<LPARAM>(&gone));
       },
       "", {}, ""},
      {"Edit with its dialog cancelled changes nothing", false, {0},
       [](CMyConnections& p) {
         DialogAnswer answer(EnglishText(2160), IDCANCEL);
         Press(p, IDC_PROFILE_EDIT);
       },
       "", {}, ""},
      {"New with its dialog cancelled adds nothing", false, {},
       [](CMyConnections& p) {
         DialogAnswer answer(EnglishText(2130), IDCANCEL);
         Press(p, IDC_PROFILE_NEW);
       },
       "", {"Home", "Cafe", "Office", "Away"}, ""},
  };
  for (const auto& c : cases) {
    // Each case has its own Run because the joined name is checked in all of them: the double
    // click on the check box expects none right after a case that expects Home.
    SCOPED_TRACE(c.why);
    // The reset comes before the store, networks and connection are filled, as it would otherwise
    // wipe what this case sets up.
    Get<void (*)()>("ScriptedReset")();
    // Against the networks below, Home and Cafe agree in cipher and authentication, Office differs
    // in both, and the SSID of Away is not in range. The cases pick their path by choosing among
    // these rows.
    Store({Profile("Home", "HomeNet", "00:11:22:33:44:0a", true, 2, 4), Profile("Cafe", "CafeNet", "", false, 2, 4),
           Profile("Office", "OfficeNet", "", false, 1, 1), Profile("Away", "Elsewhere")});
    Networks({Entry("HomeNet", "00:11:22:33:44:0A", 40, 2, 4), Entry("CafeNet", "00:11:22:33:44:0C", 50, 2, 4),
              Entry("OfficeNet", "00:11:22:33:44:0D", 60, 4, 7)});
    const NetworkEntry current = Entry("HomeNet", c.connectedBssid, -40, 2, 4);
    // A null pointer stands for no connection.
    Connection(c.connected ? &current : nullptr);
    Run([&](CUtilityDlg& d, CMyConnections& page) {
      d.StatusPage().RequestScan();
      d.StatusPage().WaitForScan();
      page.RefreshProfileList();
      Select(page, c.selected);
      // Taking the log empties it, so the calls made by start-up, scan and refresh are not counted
      // as the button's.
      TakeLog();
      c.act(page);
      EXPECT_EQ(TakeLog(), c.log);
      if (!c.rowsAfter.empty()) {
        EXPECT_EQ(RowNames(page), c.rowsAfter);
      }
      EXPECT_EQ(d.JoinedProfileName(), c.joined);
      if (!c.joined.empty()) {
        // The cases that join all start unconnected, so the notice is 0; the test of the library
        // without the changing calls shows -1 when no join was announced.
        EXPECT_EQ(d.PendingJoinNotice(), 0);  // not connected before
      }
    });
    // Message boxes are gathered in boxes_, so this catches a button that put up an error or a
    // hint instead of acting quietly.
    EXPECT_TRUE(boxes_.empty());
  }
}

// Connect on a profile whose SSID is not in range joins it and asks the
// status page for its tips; a command without a selection only says so.
TEST_F(ProfileListTest, ConnectOutOfRangeAndCommandsWithoutSelection) {
  // No networks are set up, so this SSID cannot be in range.
  Store({Profile("Away", "Elsewhere")});
  // Section "000" of the language's tip file: the network is not in range.
  const std::string tips = machineRoot_ + "/tips";
  std::filesystem::create_directories(tips + "/lang");
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the page reads it.
  std::ofstream(tips + "/lang/en.ini") << "[000]\ntitle=Not in range\np1=Move closer\n";
  Run([&](CUtilityDlg& d, CMyConnections& page) {
    // The folder is switched before the press because the tips are looked up in lang/ below it
    // when the join is made.
    g_strProgramFolder = tips;
    Select(page, {0});
    TakeLog();
    Press(page, IDC_PROFILE_CONNECT);
    EXPECT_EQ(TakeLog(), "JoinNetwork Away\n");
    EXPECT_TRUE(d.StatusPage().TipsLoaded());
    // The title comes first and the paragraphs follow.
    EXPECT_EQ(d.StatusPage().TipValues(), (std::vector<std::string>{"Not in range", "Move closer"}));
    EXPECT_EQ(d.StatusPage().GetDlgItem(1163)->GetWindowTextString(), "Not in range");
    Select(page, {});
    // Each press without a selection should give one box and no library call, which makes the
    // three boxes counted after the run.
    for (UINT id : {IDC_PROFILE_CONNECT, IDC_PROFILE_EDIT, IDC_PROFILE_DELETE}) Press(page, id);
    EXPECT_EQ(TakeLog(), "");
  });
  const std::string format = "Please select a row first, then press ";
  ASSERT_EQ(boxes_.size(), 3u);
  // This checks the assumption behind the expected texts below: the message is the fixed part,
  // then the name of the command, then a full stop.
  EXPECT_EQ(EnglishText(2205), format + "%s.");
  // These have to stay in the order of the presses above, Connect, Edit, Delete, as the boxes are
  // matched by index.
  const UINT commands[] = {2006, 2224, 2035};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes_[i].text, format + EnglishText(commands[i]) + ".");
    EXPECT_EQ(boxes_[i].caption, EnglishText(commands[i]));
    EXPECT_EQ(boxes_[i].type, UINT(MB_OK));
  }
}

// Joining an ad hoc profile sets the flag the automatic connection reads.
TEST_F(ProfileListTest, JoiningAnAdhocProfileSetsTheFlag) {
  Store({Profile("Peer", "PeerNet", "02:00:00:00:00:01", false, 0, 0, 1),
         Profile("Home", "HomeNet", "00:11:22:33:44:01")});
  Run([&](CUtilityDlg&, CMyConnections& page) {
    // Going from ad hoc to ordinary and back shows that the flag is cleared as well as set; a flag
    // that was only ever set would fail at the second step.
    for (auto [row, adhoc] : {std::pair{0, true}, std::pair{1, false}, std::pair{0, true}}) {
      Select(page, {row});
      Press(page, IDC_PROFILE_CONNECT);
      EXPECT_EQ(g_bJoinedAdhoc, adhoc) << row;
    }
  });
}

// Without the calls that change things nothing is stored, joined or left,
// and the main dialog is told nothing.
TEST_F(ProfileListTest, ALibraryWithoutTheChangingCalls) {
  // The module is switched ahead of Store and Connection, and Run is given the matching library
  // name at its end. The check for the row Home shows that the page reads the store filled here.
  module_ = modules_[1];
  Store({Profile("Home", "HomeNet", "00:11:22:33:44:0a", true)});
  const NetworkEntry current = Entry("HomeNet", "00:11:22:33:44:0A", -40);
  Connection(&current);
  Run(
      [&](CUtilityDlg& d, CMyConnections& page) {
        ASSERT_EQ(RowNames(page), Names{"Home"});
        Select(page, {0});
        Press(page, IDC_PROFILE_CONNECT);
        {
          // The disconnect is confirmed, not cancelled, so it is the lacking library call that
          // keeps it from doing anything.
          DialogAnswer answer(EnglishText(2007), IDOK);
          Press(page, IDC_PROFILE_DISCONNECT);
        }
        EXPECT_EQ(d.JoinedProfileName(), "");
        // -1 is the value while no join has been announced, as opposed to the 0 after a join from
        // the unconnected state.
        EXPECT_EQ(d.PendingJoinNotice(), -1);
        EXPECT_EQ(Get<int (*)()>("ScriptedStoredCount")(), 1);
      },
      "ScriptedProfileReadOnly.dll");
}

// The moves, and the order file they and the refreshes write.
TEST_F(ProfileListTest, MovesAndTheOrderFile) {
  // D is in the store but not in the file, so the first load has to place a name the file does not
  // know.
  orderFile_ = std::string("\xFF") + "C\r\nA\r\nB\r\n";
  Store({Profile("A", "Net"), Profile("B", "Net"), Profile("C", "Net"), Profile("D", "Net")});
  Run([&](CUtilityDlg& d, CMyConnections& page) {
    const std::string path = page.OrderFilePath();
    EXPECT_EQ(path, folder_ + "/order.txt");
    // The first load applied the file; D, added since, comes after.
    EXPECT_EQ(RowNames(page), (Names{"C", "A", "B", "D"}));
    // The load also wrote the file back, now with D at its end.
    EXPECT_EQ(FileBytes(path), std::string("\xFF" "C\r\nA\r\nB\r\nD\r\n"));
    // With the file gone, any write by the three refused moves would bring it back, which the
    // check after them would notice.
    fs::remove(path);
    Select(page, {0});
    Press(page, IDC_PROFILE_UP);  // the first row cannot go up
    Select(page, {3});
    Press(page, IDC_PROFILE_DOWN);  // nor the last down
    Select(page, {1, 2});
    Press(page, IDC_PROFILE_DOWN);  // two rows selected: no move
    EXPECT_EQ(RowNames(page), (Names{"C", "A", "B", "D"}));
    EXPECT_FALSE(fs::exists(path));
    Select(page, {0});
    Press(page, IDC_PROFILE_DOWN);
    EXPECT_EQ(RowNames(page), (Names{"A", "C", "B", "D"}));
    // The selection travels with the moved row: C went from row 0 to row 1 and is still the only
    // one selected, so a second press would move it on.
    EXPECT_EQ(page.ProfileList().GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(page.ProfileList().GetSelectedCount(), 1);
    EXPECT_EQ(FileBytes(path), std::string("\xFF" "A\r\nC\r\nB\r\nD\r\n"));
    Select(page, {3});
    Press(page, IDC_PROFILE_UP);
    EXPECT_EQ(RowNames(page), (Names{"A", "C", "D", "B"}));

    // The profile just connected goes first at the next refresh, and stays
    // where it is at the one after.
    page.SetTopProfileName("D");
    // On a refresh after the first load the top profile changes places with the first row: A, C,
    // D, B becomes D, C, A, B, with C and B staying where they were.
    page.RefreshProfileList();
    EXPECT_EQ(RowNames(page), (Names{"D", "C", "A", "B"}));
    // The name is used up by one refresh, so a later move by the user is not undone by the next
    // one.
    EXPECT_TRUE(page.TopProfileName().empty());
    page.RefreshProfileList();
    EXPECT_EQ(RowNames(page), (Names{"D", "C", "A", "B"}));
    // A profile deleted from the store goes; the others keep their order.
    Store({Profile("A", "Net"), Profile("B", "Net"), Profile("D", "Net")});
    page.RefreshProfileList();
    EXPECT_EQ(RowNames(page), (Names{"D", "A", "B"}));
    // Profiles whose names differ only in case are two rows.
    Store({Profile("A", "Net"), Profile("B", "Net"), Profile("D", "Net"), Profile("d", "Net")});
    page.RefreshProfileList();
    // The new d goes to the end like any unknown name; a comparison that ignored case would have
    // taken it for D.
    EXPECT_EQ(RowNames(page), (Names{"D", "A", "B", "d"}));

    // The adapter goes: no rows, the five buttons off. It comes back: the
    // order file is applied again, with the pending top profile first.
    page.OnAdapterRemoved();
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_EQ(page.ProfileList().GetItemCount(), 0);
    for (UINT id : {IDC_PROFILE_NEW, IDC_PROFILE_CONNECT, IDC_PROFILE_EDIT, IDC_PROFILE_DELETE, IDC_PROFILE_DISCONNECT})
      EXPECT_FALSE(Enabled(page, id)) << id;
    // The file is rewritten while the adapter is away, in an order unlike the last rows D, A, B,
    // d, so the result shows that the file is read again and the old rows are not reused.
    std::ofstream(path, std::ios::binary) << std::string("\xFF" "B\r\nd\r\nA\r\nD\r\n");
    // Here the top name is moved to the front and the others close up behind it: B, d, A, D
    // becomes A, B, d, D. Changing places, as in the refresh above, would give A, d, B, D.
    page.SetTopProfileName("A");
    page.OnAdapterArrived();
    // The refresh after the adapter's return need not be finished when the call comes back, so the
    // rows are read only after waiting for it.
    WaitForRefresh(page);
    EXPECT_EQ(RowNames(page), (Names{"A", "B", "d", "D"}));
    EXPECT_TRUE(Enabled(page, IDC_PROFILE_NEW));
  });
}

// The buttons after a click in the list, by selection and lock.
TEST_F(ProfileListTest, ButtonsFollowTheSelection) {
  Store({Profile("A", "Net"), Profile("B", "Net")});
  const NetworkEntry current = Entry("Net", "00:00:00:00:00:01", -40);
  // The connection stands through all the cases, so a disabled Disconnect comes from the selection
  // or the lock and not from being offline.
  Connection(&current);
  const struct {
    const char* why;
    bool locked;
    std::vector<int> selected;
    // Connect, Disconnect, New, Edit, Delete
    std::vector<bool> enabled;
  } cases[] = {
      {"one row", false, {0}, {true, true, true, true, true}},
      {"several rows", false, {0, 1}, {false, false, false, false, true}},
      {"none", false, {}, {false, false, true, false, false}},
      {"one row while locked", true, {0}, {false, false, false, false, true}},
  };
  Run([&](CUtilityDlg&, CMyConnections& page) {
    page.RefreshProfileList();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.why);
      // The lock is set before the selection because the buttons are worked out again on the
      // click, not when the lock changes.
      page.SetZeroConfigActive(c.locked ? TRUE : FALSE);
      Select(page, c.selected);
      // The ids follow the column order given in the table above; changing one means changing the
      // other.
      const UINT ids[] = {IDC_PROFILE_CONNECT, IDC_PROFILE_DISCONNECT, IDC_PROFILE_NEW, IDC_PROFILE_EDIT,
                          IDC_PROFILE_DELETE};
      for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Enabled(page, ids[i]), c.enabled[i]) << ids[i];
    }
  });
}

// While Zero Configuration manages the adapter, showing the page selects
// every row and leaves only the sheet's own controls usable.
TEST_F(ProfileListTest, ZeroConfigurationLocksThePage) {
  Store({Profile("A", "Net"), Profile("B", "Net"), Profile("C", "Net")});
  Run([&](CUtilityDlg& d, CMyConnections& page) {
    d.SendMessage(WM_ZERO_CONFIG_STATE, 1, 0);
    EXPECT_TRUE(page.ZeroConfigLocked());
    EXPECT_TRUE(Enabled(page, IDC_PROFILE_UP));  // nothing changes at once
    // The lock is applied when the page is shown, so the test leaves for page 0 and comes back to
    // page 1, the profile page.
    ASSERT_TRUE(d.PropertySheet()->SetActivePage(0));
    ASSERT_TRUE(d.PropertySheet()->SetActivePage(1));
    EXPECT_EQ(page.ProfileList().GetSelectedCount(), 3);
    EXPECT_FALSE(page.ProfileList().IsWindowEnabled());
    for (UINT id : {IDC_PROFILE_UP, IDC_PROFILE_DOWN, IDC_PROFILE_NEW, IDC_PROFILE_CONNECT, IDC_PROFILE_EDIT,
                    IDC_PROFILE_DELETE, IDC_PROFILE_DISCONNECT})
      EXPECT_FALSE(Enabled(page, id)) << id;
    d.SendMessage(WM_ZERO_CONFIG_STATE, 0, 0);
    // Unlocking also takes effect only on showing the page again, and it drops the selection that
    // the lock made.
    ASSERT_TRUE(d.PropertySheet()->SetActivePage(0));
    ASSERT_TRUE(d.PropertySheet()->SetActivePage(1));
    EXPECT_EQ(page.ProfileList().GetSelectedCount(), 0);
    EXPECT_TRUE(page.ProfileList().IsWindowEnabled());
    // Only buttons that need no selected row are checked, since nothing is selected now and the
    // others would be off in any case.
    for (UINT id : {IDC_PROFILE_UP, IDC_PROFILE_DOWN, IDC_PROFILE_NEW}) EXPECT_TRUE(Enabled(page, id)) << id;
  });
}

// The best profile against the status page's networks in range.
TEST_F(ProfileListTest, BestProfileAmongTheNetworksInRange) {
  // Weak and Gone connect automatically and Strong does not, while Gone has no network in range.
  // The flag and the range can therefore each rule out a profile on their own.
  Store({Profile("Weak", "WeakNet", "00:00:00:00:00:01", true), Profile("Strong", "StrongNet", "00:00:00:00:00:02"),
         Profile("Gone", "GoneNet", "00:00:00:00:00:09", true)});
  Networks({Entry("WeakNet", "00:00:00:00:00:01", 80), Entry("StrongNet", "00:00:00:00:00:02", 30)});
  Run([&](CUtilityDlg& d, CMyConnections& page) {
    d.StatusPage().RequestScan();
    d.StatusPage().WaitForScan();
    WirelessProfile out = Profile("untouched", "");
    // TRUE admits only automatic profiles, which leaves Weak as the one in range.
    EXPECT_TRUE(page.FindProfileNotOnSsid(&out, TRUE, ""));
    EXPECT_STREQ(out.szProfileName, "Weak");
    // FALSE admits Strong too, and it wins with 30 against 80: the smaller figure is the better
    // signal.
    EXPECT_TRUE(page.FindProfileNotOnSsid(&out, FALSE, ""));
    EXPECT_STREQ(out.szProfileName, "Strong");
    // Naming an SSID rules out its profile, so the choice falls back to Weak.
    EXPECT_TRUE(page.FindProfileNotOnSsid(&out, FALSE, "StrongNet"));
    EXPECT_STREQ(out.szProfileName, "Weak");
    // The record is filled afresh so that the check after the failed search can tell that nothing
    // was written into it.
    out = Profile("untouched", "");
    // Nothing is left to choose: Weak is ruled out by its SSID, Strong is not automatic and Gone
    // is out of range.
    EXPECT_FALSE(page.FindProfileNotOnSsid(&out, TRUE, "WeakNet"));
    EXPECT_STREQ(out.szProfileName, "untouched");
  });
}

// A picture of the page with its profiles, judged by Pillow: the connected
// mark in the connected row only, no mask colour, and each row's name drawn.
TEST_F(ProfileListTest, PictureOfThePage) {
  // The command succeeds only if Python can import Pillow. Without it the test is skipped, not
  // failed, as nothing could judge the picture.
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  const std::string output = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR);
  QDir().mkpath(QString::fromStdString(output));
  WirelessProfile dated = Profile("Office", "OfficeNet", "00:11:22:33:44:02", true, 2, 2);
  dated.stLastConnected = {2026, 12, 3, 16, 9, 0, 0, 0};
  // The name of the last profile holds markup, which has to be drawn as plain letters.
  Store({Profile("Home", "HomeNet", "00:11:22:33:44:01", true), dated,
         Profile("Peer <i>", "PeerNet", "02:00:00:00:00:03", false, 0, 0, 1)});
  const NetworkEntry current = Entry("OfficeNet", "00:11:22:33:44:02", -50);
  Connection(&current);
  Run([&](CUtilityDlg& d, CMyConnections& page) {
    page.RefreshProfileList();
    ASSERT_EQ(page.Rows().size(), 3u);
    // Pending layout and paint events are handled first, so the picture shows the refreshed rows.
    QApplication::processEvents();
    const std::string picture = output + "/profile_list.png";
    ASSERT_TRUE(page.ProfileList().GetWidget()->grab().toImage().save(QString::fromStdString(picture)));
    ASSERT_TRUE(page.GetWidget()->grab().toImage().save(QString::fromStdString(output + "/profile_list_page.png")));
    ASSERT_TRUE(d.GetWidget()->grab().toImage().save(QString::fromStdString(output + "/main_window_profiles.png")));
    RECT row0, row1, mark, name;
    // The tops of two neighbouring rows give the row height; the other two rectangles give the
    // horizontal extent of the mark and name columns.
    ASSERT_TRUE(page.ProfileList().GetSubItemRect(0, 0, LVIR_BOUNDS, &row0));
    ASSERT_TRUE(page.ProfileList().GetSubItemRect(1, 0, LVIR_BOUNDS, &row1));
    ASSERT_TRUE(page.ProfileList().GetSubItemRect(0, 1, LVIR_BOUNDS, &mark));
    ASSERT_TRUE(page.ProfileList().GetSubItemRect(0, 2, LVIR_BOUNDS, &name));
    // The rectangles are relative to the list, so the picture judged is the list's own and not
    // that of the page. Both columns are narrowed by 2 pixels on each side to keep their edges
    // out, and the quotes keep a path with spaces in one piece for the shell.
    const std::string judge = "/usr/bin/python3 '" + std::string(TAMSO_SOURCE_DIR) +
                              "/utility/profiles/tests/profile_page_picture.py' '" + picture + "' " +
                              std::to_string(row0.top) + " " + std::to_string(row1.top - row0.top) + " " +
                              std::to_string(mark.left + 2) + " " + std::to_string(mark.right - 2) + " " +
                              std::to_string(name.left + 2) + " " + std::to_string(name.right - 2) + " 3 1";
    // The script's exit status is the verdict, and a failure prints the whole command so that it
    // can be run again by hand.
    EXPECT_EQ(std::system(judge.c_str()), 0) << judge;
  });
}

}  // namespace

namespace {

// The confirmations as they show a name: pictures kept in test-output/ and
// judged by Pillow. A name too long for its line goes on in the line below
// (confirm_pictures.py); a short one leaves that line empty; the delete
// dialog of several profiles names none.
TEST_F(ProfileListTest, ConfirmationsShowTheName) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
    GTEST_SKIP() << "Pillow (/usr/bin/python3 with python3-pil) is not available";
  const std::string output = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR);
  QDir().mkpath(QString::fromStdString(output));
  const std::string longName = "Wireless-Office-Floor-3-East-Win";  // 32 characters
  // W is among the widest letters, so this is about as much room as a name of 32 characters can
  // need.
  const std::string widest(32, 'W');
  // The case of several profiles is given the long name on purpose and still expects no second
  // line, since that dialog is not to show the name at all.
  const struct {
    const char* file;
    bool disconnect;
    bool several;
    std::string name;
    bool continued;
  } cases[] = {
      {"delete_short", false, false, "Home", false},
      {"delete_long", false, false, longName, true},
      {"delete_several", false, true, longName, false},
      {"disconnect_short", true, false, "Home", false},
      {"disconnect_long", true, false, widest, true},
  };
  // The dialogs are built directly and not through the page's buttons, so the names need no stored
  // profiles behind them.
  Run([&](CUtilityDlg&, CMyConnections& page) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.file);
      const std::string picture = output + "/confirm_" + c.file + ".png";
      // This runs while the dialog is open, as DoModal returns only once it has closed. Painting
      // is finished before the picture is taken.
      auto grab = [&](CWnd* dialog) {
        dialog->UpdateWindow();
        QApplication::processEvents();
        EXPECT_TRUE(dialog->GetWidget()->grab().toImage().save(QString::fromStdString(picture)));
      };
      if (c.disconnect) {
        CDisconnectDlg dialog(c.name, 1, &page);
        DialogAnswer answer(EnglishText(2007), IDCANCEL, grab);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // Cancelling must not report a changed auto-connect setting.
        EXPECT_EQ(dialog.m_bChanged, 0);
      } else {
        CDeleteDlg dialog(c.name, &page);
        // The constructor takes only the name, so the flag has to be set before DoModal brings the
        // dialog up.
        dialog.m_bSeveral = c.several ? 1 : 0;
        DialogAnswer answer(EnglishText(2115), IDOK, grab);
        EXPECT_EQ(dialog.DoModal(), IDOK);
      }
      // The script is told which dialog it looks at and whether the name should go on in the
      // second line, 1 or 0.
      const std::string judge = "/usr/bin/python3 '" + std::string(TAMSO_SOURCE_DIR) +
                                "/utility/profiles/tests/confirm_pictures.py' '" + picture + "' " +
                                (c.disconnect ? "disconnect " : "delete ") + (c.continued ? "1" : "0");
      EXPECT_EQ(std::system(judge.c_str()), 0) << judge;
    }
  });
}

}  // namespace
