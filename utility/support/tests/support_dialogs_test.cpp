// The connection test and the diagnostics dialog over the test's registry,
// the scripted echo module and no adapter library: which rows pass or fail
// for which answering targets, a stop between rows, the address fields,
// the tools for each system, the "showall" check box; pictures of both
// dialogs judged by Pillow.
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/tests/run_folder.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/support/diagnostics/connection_test_dlg.h"
#include "utility/support/diagnostics/diagnostics_dlg.h"
#include "utility/support/tests/support_fixture.h"

namespace {

class SupportDialogsTest : public SupportTest {
 protected:
  void SetUp() override {
    SupportTest::SetUp();
    SetSystemVersion("5.1");
    SetOptionText("PublicHost", "10.9.9.2");
    g_hAdapterLibrary = nullptr;
  }
  static void PumpFor(uint64_t ms) {
    const uint64_t until = kernel::Clock::Get().Now() + ms * kernel::Clock::kMillisecond;
    afx::PumpOnClockUntil([] { return false; }, until);
  }
  // Workers run on their own threads: waited for in real time while the
  // GUI thread handles their results (virtual time moves meanwhile).
  static void RunTest(CConnectTestDlg& dialog) {
    ASSERT_TRUE(afx::PumpUntil([&] { return !dialog.Testing(); }, afx::kNoTimeLimit));
    PumpFor(10);  // the last row's result
  }
  static void ReadAddresses(CAdvancedDlg& dialog) {
    ASSERT_TRUE(afx::PumpUntil([&] { return !dialog.ReadingAddresses(); }, afx::kNoTimeLimit));
    PumpFor(10);
  }
  std::string Render(CWnd& window, const std::string& name) {
    const std::string path = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/" + name + ".png";
    window.GetWidget()->grab().toImage().save(QString::fromStdString(path));
    return path;
  }
  static int Judge(const std::string& arguments) {
    const std::string command =
        "/usr/bin/python3 " + std::string(TAMSO_SOURCE_DIR) + "/utility/support/tests/support_pictures.py " + arguments;
    return std::system(command.c_str());
  }
  // Whether the system's resolver knows a name (the judge of the name rows).
  static bool Resolves(const std::string& name) {
    return std::system(("getent ahostsv4 " + name + " >/dev/null 2>&1").c_str()) == 0;
  }
};

TEST_F(SupportDialogsTest, ConnectionTestColoursEachRowByItsAnswer) {
  const bool names = Resolves("support.example.com");
  struct Case {
    const char* what;
    bool card;
    const char* silent;
    // Rows 2 to 5 (own address, gateway, DNS server, public host): passed?
    bool passed[4];
  };
  const Case cases[] = {
      {"every address answers", true, "", {true, true, true, true}},
      {"gateway and public host silent", true, "10.20.30.1 10.9.9.2", {true, false, true, false}},
      {"no adapter: rows 2 to 4 fail at once", false, "", {false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.card) InstallCard({});
    Silence(c.silent);
    CConnectTestDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_CONNECTION_TEST));
    RunTest(dialog);
    for (int row = 0; row < kConnectTestRows; ++row) {
      SCOPED_TRACE(row + 1);
      bool passed = names;  // rows 1, 6, 7 and 8: names of the language module
      if (row >= 1 && row <= 4) passed = c.passed[row - 1];
      EXPECT_EQ(dialog.ResultColour(CConnectTestDlg::PassedId(row)), passed ? kTestPassed : kTestUntried);
      EXPECT_EQ(dialog.ResultColour(CConnectTestDlg::FailedId(row)), passed ? kTestUntried : kTestFailed);
    }
    // No target is pinged for an empty address.
    const std::string echoes = Echoes();
    EXPECT_EQ(echoes.find("0.0.0.0"), std::string::npos);
    if (!c.card) {
      EXPECT_EQ(echoes, "10.9.9.2");
    }
    if (c.card && std::string(c.silent).empty()) {
      const std::string path = Render(dialog, "connection_test");
      std::string fields;
      for (int row = 0; row < kConnectTestRows; ++row) {
        for (UINT id : {CConnectTestDlg::PassedId(row), CConnectTestDlg::FailedId(row)}) {
          RECT place;
          dialog.GetDlgItem(static_cast<int>(id))->GetWindowRect(&place);
          dialog.ScreenToClient(&place);
          const bool passedField = id == CConnectTestDlg::PassedId(row);
          const bool rowPassed = (row >= 1 && row <= 4) || names;
          const char* colour = passedField == rowPassed ? (rowPassed ? "green" : "red") : "grey";
          fields += " " + std::to_string(place.left) + "," + std::to_string(place.top) + "," +
                    std::to_string(place.right) + "," + std::to_string(place.bottom) + "," + colour;
        }
      }
      EXPECT_EQ(Judge("connection " + path + fields), 0);
    }
    dialog.DestroyWindow();
  }
}

TEST_F(SupportDialogsTest, ConnectionTestStopsAtTheNextRowAndAReopenedRunIsItsOwn) {
  InstallCard({});
  Silence("10.20.30.1");
  Hold("10.20.30.1");
  CConnectTestDlg dialog;
  ASSERT_TRUE(dialog.Create(IDD_CONNECTION_TEST));
  // Closed while row 3's echo is out; then the echo times out.
  ASSERT_TRUE(afx::PumpUntil([&] { return Echoes() == "10.20.30.40 10.20.30.1"; }, afx::kNoTimeLimit));
  dialog.SendMessage(WM_CLOSE, 0, 0);
  Release();
  RunTest(dialog);
  EXPECT_EQ(dialog.ResultColour(CConnectTestDlg::FailedId(2)), kTestFailed);  // row 3 finished
  for (int row = 3; row < kConnectTestRows; ++row) {
    SCOPED_TRACE(row + 1);
    EXPECT_EQ(dialog.ResultColour(CConnectTestDlg::PassedId(row)), kTestUntried);
    EXPECT_EQ(dialog.ResultColour(CConnectTestDlg::FailedId(row)), kTestUntried);
  }
  EXPECT_EQ(Echoes(), "10.20.30.40 10.20.30.1");
}

TEST_F(SupportDialogsTest, DiagnosticsShowsTheAddressesAndTheToolsOfTheSystem) {
  struct Case {
    const char* version;
    bool card, connected;
    // Enabled: 1141/1142/1218 (9x), 1216/1137 (XP), 1217 (2000), 1139.
    bool nineX, xp, w2000;
  };
  const Case cases[] = {
      {"5.1", true, true, false, true, false},
      {"5.0", true, true, false, false, true},
      {"4.10", true, true, true, false, false},
      {"5.1", true, false, false, true, false},
      {"5.1", false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.card ? " card" : " no card") + (c.connected ? " connected" : ""));
    TearDown();
    SetUp();
    SetSystemVersion(c.version);
    if (c.card) {
      CardAddresses card;
      card.mediaConnected = c.connected;
      InstallCard(card);
    }
    CAdvancedDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_DIAGNOSTICS));
    // A first read slower than the start's wait is shown at the first tick:
    // the state after it is the same however fast the read was.
    ReadAddresses(dialog);
    PumpFor(kDiagnosticsPeriodMs);
    ReadAddresses(dialog);
    const auto text = [&](int id) {
      char value[128] = {};
      dialog.GetDlgItem(id)->GetWindowText(value, sizeof value);
      return std::string(value);
    };
    const auto enabled = [&](int id) { return dialog.GetDlgItem(id)->IsWindowEnabled() != FALSE; };
    EXPECT_EQ(text(1115), "1.0.0.5");
    EXPECT_EQ(dialog.Connected(), c.connected);
    EXPECT_EQ(dialog.InterfaceIndex(), c.card ? 7 : -1);
    if (c.connected) {
      EXPECT_EQ(text(1121), "02:54:4D:53:00:01");
      EXPECT_EQ(text(1128), "10.20.30.40");
      EXPECT_EQ(text(1133), "255.255.255.0");
      EXPECT_EQ(text(1134), "10.20.30.1");
      EXPECT_EQ(text(1135), "10.20.30.53");
      EXPECT_EQ(text(1143), "");
      EXPECT_EQ(text(1127), "Address assigned");
    } else {
      for (int id : {1121, 1128, 1133, 1134, 1135, 1143}) EXPECT_EQ(text(id), "") << id;
    }
    EXPECT_EQ(text(1119), "0");
    EXPECT_EQ(text(1120), "0");
    // Without an adapter library no version of it is shown.
    for (int id : {1116, 1117, 1118}) EXPECT_EQ(text(id), "") << id;
    // Release and renew wait for a confirmed release; repair for the same.
    for (int id : {1123, 1129, 1138}) EXPECT_FALSE(enabled(id)) << id;
    for (int id : {1141, 1142, 1218}) EXPECT_EQ(enabled(id), c.nineX) << id;
    for (int id : {1216, 1137}) EXPECT_EQ(enabled(id), c.xp) << id;
    EXPECT_EQ(enabled(1217), c.w2000);
    EXPECT_FALSE(enabled(1139));
    for (int id : {1112, 1113, 1114, 1089, 1237, 1122, 1008, 1124, 1136, 1009, 1125})
      EXPECT_FALSE(dialog.GetDlgItem(id)->IsWindowVisible()) << id;
    if (std::string(c.version) == "5.1" && c.connected) {
      const std::string path = Render(dialog, "diagnostics");
      EXPECT_EQ(Judge("diagnostics " + path), 0);
    }
    dialog.SendMessage(WM_CLOSE, 0, 0);
    dialog.DestroyWindow();
  }
}

TEST_F(SupportDialogsTest, DiagnosticsFollowsTheAdapterOnItsTimer) {
  CardAddresses card;
  card.mediaConnected = false;
  InstallCard(card);
  CAdvancedDlg dialog;
  ASSERT_TRUE(dialog.Create(IDD_DIAGNOSTICS));
  ReadAddresses(dialog);
  EXPECT_FALSE(dialog.Connected());
  // The link comes up: the next 3 s tick shows the addresses.
  card.mediaConnected = true;
  card.ip = "10.20.30.41";
  InstallCard(card);
  PumpFor(3000);
  ReadAddresses(dialog);
  EXPECT_TRUE(dialog.Connected());
  PumpFor(3000);  // the tick after: the addresses the worker read
  ReadAddresses(dialog);
  char ip[32] = {};
  dialog.GetDlgItem(1128)->GetWindowText(ip, sizeof ip);
  EXPECT_STREQ(ip, "10.20.30.41");
  dialog.SendMessage(WM_CLOSE, 0, 0);
  dialog.DestroyWindow();
}

TEST_F(SupportDialogsTest, ShowAllIsWrittenWhenClicked) {
  InstallCard({});
  CAdvancedDlg dialog;
  ASSERT_TRUE(dialog.Create(IDD_DIAGNOSTICS));
  ReadAddresses(dialog);
  auto* box = static_cast<CButton*>(dialog.GetDlgItem(1236));
  EXPECT_EQ(box->GetCheck(), 0);
  for (int check : {1, 0}) {
    box->SetCheck(check);
    dialog.SendMessage(WM_COMMAND, 1236, 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\OrvaneWireless", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 7, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, "showall", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(value, check == 1 ? 1u : 0u);
    EXPECT_EQ(g_bShowAll, check == 1);
  }
  dialog.SendMessage(WM_CLOSE, 0, 0);
  dialog.DestroyWindow();
}

// A window that records the tools the diagnostics ask it to run.
class ToolRecorder : public CDialog {
 public:
  ToolRecorder() : CDialog(IDD_CONNECTION_TEST) { RegisterSupportResources(); }
  std::vector<WPARAM> tools;

 protected:
  LRESULT OnRunIpTool(WPARAM wParam, LPARAM) {
    tools.push_back(wParam);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ToolRecorder, CDialog)
  ON_MESSAGE(WM_RUN_IP_TOOL, OnRunIpTool)
END_MESSAGE_MAP()

TEST_F(SupportDialogsTest, HandsReleaseRenewAndRepairToTheToolWindow) {
  InstallCard({});
  ToolRecorder recorder;
  ASSERT_TRUE(recorder.Create(IDD_CONNECTION_TEST));
  CAdvancedDlg dialog;
  dialog.SetToolWindow(&recorder);
  ASSERT_TRUE(dialog.Create(IDD_DIAGNOSTICS));
  ReadAddresses(dialog);
  for (int id : {1123, 1129, 1138}) dialog.SendMessage(WM_COMMAND, id, 0);
  EXPECT_EQ(recorder.tools, (std::vector<WPARAM>{0, 1, 2}));
  dialog.SendMessage(WM_CLOSE, 0, 0);
  dialog.DestroyWindow();
  recorder.DestroyWindow();
}

TEST_F(SupportDialogsTest, MovesTheToolButtonsForTheLanguage) {
  InstallCard({});
  const auto place = [&](int language, int id) {
    g_nLanguageIndex = language;
    CAdvancedDlg dialog;
    EXPECT_TRUE(dialog.Create(IDD_DIAGNOSTICS));
    ReadAddresses(dialog);
    RECT r;
    dialog.GetDlgItem(id)->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    dialog.SendMessage(WM_CLOSE, 0, 0);
    dialog.DestroyWindow();
    g_nLanguageIndex = 0;
    return r;
  };
  // French and Spanish move the whole first two rows; Dutch the XP row;
  // German none.
  struct Case {
    int language, id;
    bool moved;
  };
  const Case cases[] = {{1, 1126, true}, {1, 1137, true}, {5, 1132, true}, {6, 1138, true},
                        {6, 1126, false}, {2, 1138, false}, {0, 1137, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + " " + std::to_string(c.id));
    const RECT english = place(0, c.id);
    const RECT shown = place(c.language, c.id);
    EXPECT_EQ(shown.left, english.left);
    EXPECT_EQ(shown.right, english.right);
    EXPECT_EQ(shown.top, english.top - (c.moved ? 4 : 0));
    EXPECT_EQ(shown.bottom - shown.top, english.bottom - english.top + (c.moved ? 6 : 0));
  }
}

TEST(ProductVersion, ShowsCommasAsDotsWithoutBlanks) {
  EXPECT_EQ(ShownProductVersion("2, 1, 0, 7"), "2.1.0.7");
  EXPECT_EQ(ShownProductVersion("1,0,0,5"), "1.0.0.5");
  EXPECT_EQ(ShownProductVersion(""), "");
}

}  // namespace
