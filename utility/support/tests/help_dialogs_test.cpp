// The help page and its dialogs: the page's texts, hidden help-file row
// and painted lines (judged by Pillow); the address tools it runs for the
// diagnostics (release, renewal, repair with the system's clean-up
// commands, nothing for another number); the about box's version and
// registered owner; the telnet dialog's command and its refusals.
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <string>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/tests/run_folder.h"
#include "platform/win32/system/system_version.h"
#include "utility/support/help/about_dlg.h"
#include "utility/support/help/help_dlg.h"
#include "utility/support/diagnostics/telnet_dlg.h"
#include "utility/support/tests/update_fixture.h"

namespace {

namespace fs = std::filesystem;

class HelpDialogsTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    SetSystemVersion("5.1");
    // The system's tools in the program folder record how they were run.
    for (const char* tool : {"arp", "nbtstat", "ipconfig", "telnet"}) {
      const std::string path = ScriptedProgramFolder() + "/" + tool;
      WriteFile(path, std::string("#!/bin/sh\necho \"") + tool + " $*\" >> " + Log() + "\n");
      fs::permissions(path, fs::perms::owner_all);
    }
  }
  std::string Log() const { return Files() + "/tools.log"; }
  std::string Render(CWnd& window, const std::string& name) {
    const std::string path = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/" + name + ".png";
    window.GetWidget()->grab().toImage().save(QString::fromStdString(path));
    return path;
  }
  static std::string Box(CWnd& dialog, int id) {
    RECT r;
    dialog.GetDlgItem(id)->GetWindowRect(&r);
    dialog.ScreenToClient(&r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  static std::string Text(CWnd& dialog, int id) { return dialog.GetDlgItem(id)->GetWindowTextString(); }
};

TEST_F(HelpDialogsTest, TheHelpPageShowsItsRowsAndPaintsItsLines) {
  CHelpDlg page;
  ASSERT_TRUE(page.Create(IDD_HELP_PAGE));
  page.ShowWindow(SW_SHOW);
  EXPECT_EQ(Text(page, 1080), "Support");
  EXPECT_EQ(Text(page, 1084), "Check for updates");
  EXPECT_EQ(Text(page, 1091), "About");
  for (int id : {1077, 1078, 1083}) EXPECT_FALSE(page.GetDlgItem(id)->IsWindowVisible()) << id;
  EXPECT_FALSE(page.GetDlgItem(1083)->IsWindowEnabled());
  const std::string path = Render(page, "help_page");
  EXPECT_EQ(Python("update_pictures.py " + path +
                   " line:25,50,660,50 line:170,115,660,115 line:25,205,660,205 line:25,275,660,275"
                   " line:25,350,660,350 text:" + Box(page, 1079) + " text:" + Box(page, 1089)),
            0);
  page.DestroyWindow();
}

TEST_F(HelpDialogsTest, RunsTheDiagnosticsAddressToolsOnWorkers) {
  InstallCard({});
  CHelpDlg page;
  ASSERT_TRUE(page.Create(IDD_HELP_PAGE));
  const auto run = [&](WPARAM tool) {
    EXPECT_EQ(page.SendMessage(WM_RUN_IP_TOOL, tool, 0), 0);
    EXPECT_TRUE(afx::PumpUntil([&] { return !page.RunningIpTool(); }, afx::kNoTimeLimit));
  };
  const auto address = [] {
    AdapterAddressInfo info{};
    CAdapterNetInfo().GetAddressInfo(&info);
    return std::string(info.szIpAddress);
  };
  run(0);
  EXPECT_EQ(address(), "0.0.0.0");
  run(1);
  EXPECT_EQ(address(), "10.20.30.40");
  run(3);  // no tool of that number
  EXPECT_FALSE(fs::exists(Log()));
  run(2);
  EXPECT_TRUE(page.Diagnostics().ReleaseConfirmed());
  EXPECT_EQ(address(), "10.20.30.40");
  EXPECT_EQ(ReadFile(Log()), "arp -d *\nnbtstat -R\nipconfig /flushdns\nnbtstat -RR\nipconfig /registerdns\n");
  // Asked for in a row, a repair and then a release run one after the
  // other in that order: the release, quick as it is, waits for the
  // repair's renewal and its commands, and the address ends released.
  EXPECT_EQ(page.SendMessage(WM_RUN_IP_TOOL, 2, 0), 0);
  EXPECT_EQ(page.SendMessage(WM_RUN_IP_TOOL, 0, 0), 0);
  EXPECT_TRUE(afx::PumpUntil([&] { return !page.RunningIpTool(); }, afx::kNoTimeLimit));
  EXPECT_EQ(address(), "0.0.0.0");
  page.DestroyWindow();
}

TEST_F(HelpDialogsTest, TheAboutBoxShowsTheVersionAndTheRegisteredOwner) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  SetTestText(key, "RegisteredOwner", "Ada Lovelace");
  SetTestText(key, "RegisteredOrganization", "Analytical Engines");
  RegCloseKey(key);
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUT));
  EXPECT_EQ(Text(about, 1093), "Version 1.0.0.5");
  EXPECT_EQ(Text(about, 1056), "Ada Lovelace");
  EXPECT_EQ(Text(about, 1192), "Analytical Engines");
  EXPECT_FALSE(about.GetDlgItem(1100)->IsWindowVisible());
  const std::string path = Render(about, "about");
  EXPECT_EQ(Python("update_pictures.py " + path + " text:" + Box(about, 1093) + " text:" + Box(about, 1056)), 0);
  about.DestroyWindow();
}

TEST_F(HelpDialogsTest, TelnetStartsWithTheHostAndPortOnly) {
  struct Case {
    const char* host;
    const char* port;
    const char* started;  // nullptr: the error box, the dialog stays
  };
  const Case cases[] = {
      {"192.168.2.1", "23", "telnet 192.168.2.1 23\n"},
      {"router.example.com", "", "telnet router.example.com \n"},
      {"", "23", nullptr},
      {"-oProxyCommand=x", "23", nullptr},
      {"host name", "23", nullptr},
      {"192.168.2.1", "99999", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    fs::remove(Log());
    boxes.clear();
    CTelnetDlg telnet;
    ASSERT_TRUE(telnet.Create(IDD_TELNET));
    telnet.GetDlgItem(1128)->SetWindowText(c.host);
    telnet.GetDlgItem(1127)->SetWindowText(c.port);
    telnet.SendMessage(WM_COMMAND, IDOK, 0);
    if (c.started != nullptr) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(afx::PumpUntil([&] { return fs::exists(Log()) && !ReadFile(Log()).empty(); }, afx::kNoTimeLimit));
      EXPECT_EQ(ReadFile(Log()), c.started);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Please enter a host name or address.");
      EXPECT_EQ(boxes[0].type, MB_ICONERROR);
      EXPECT_TRUE(telnet.IsWindowVisible());
      EXPECT_FALSE(fs::exists(Log()));
    }
    telnet.DestroyWindow();
  }
}

}  // namespace
