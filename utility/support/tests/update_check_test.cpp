// The update check against the scripted server on 127.x.y.z port 80: the
// query the server received, what each answer shows, and the download:
// a setup signed by the machine's trusted publisher (made by the openssl
// program) is started and the program ends with code 1 through its exit
// command; an unsigned or wrongly signed one is deleted and not run; a
// stalled download ends with the server message and leaves its part.
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/application/win_app.h"
#include "platform/kernel/clock/clock.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/support/diagnostics/support_resources.h"
#include "utility/support/tests/update_fixture.h"
#include "utility/support/updates/update_checker.h"

namespace {

namespace fs = std::filesystem;

// The program's main window as far as the check sees it: it records the
// exit command.
class MainWindow : public CDialog {
 public:
  MainWindow() : CDialog(IDD_CONNECTION_TEST) { RegisterSupportResources(); }
  int exits = 0;

 protected:
  void OnTrayExit() { ++exits; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MainWindow, CDialog)
  ON_COMMAND(ID_TRAY_EXIT, OnTrayExit)
END_MESSAGE_MAP()

constexpr char kNoUpdate[] = "Your software is up to date.";
constexpr char kServerFailed[] = "The update server could not be reached. Please try again later.";
constexpr char kNotTrusted[] = "The downloaded file is not signed by the manufacturer and will not be run.";
constexpr UINT kBoxStyle = MB_SETFOREGROUND | MB_TOPMOST;

class UpdateCheckTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    std::random_device seed;
    address_ = "127." + std::to_string(seed() % 250 + 1) + "." + std::to_string(seed() % 250 + 1) + "." +
               std::to_string(seed() % 250 + 2);
    SetOptionText("UpdateServerHost", address_);
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Orvane\\OrvaneWireless");
    const DWORD flag = 0xB;
    RegSetValueExA(key, "VenFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), sizeof flag);
    RegCloseKey(key);
    g_nExitCode = 0;
    ASSERT_TRUE(main_.Create(IDD_CONNECTION_TEST));
    app_.m_pMainWnd = &main_;
  }
  void TearDown() override {
    app_.m_pMainWnd = nullptr;
    main_.DestroyWindow();
    UpdateTest::TearDown();
  }
  // The machine's trusted root and publisher, and the setup program: a
  // script that leaves a mark, signed by `signer` (nullptr: unsigned).
  std::string SetupProgram(const char* signer) {
    const std::string sign = std::string(TAMSO_SOURCE_DIR) + "/platform/win32/tests/sign_file.py ";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + sign + "certificates " + Files()).c_str()), 0);
    const fs::path machine = fs::path(root_) / "certificates" / "local_machine";
    fs::create_directories(machine / "ROOT");
    fs::create_directories(machine / "TrustedPublisher");
    fs::copy_file(Files() + "/root.pem", machine / "ROOT" / "root.pem", fs::copy_options::overwrite_existing);
    fs::copy_file(Files() + "/publisher.pem", machine / "TrustedPublisher" / "publisher.pem",
                  fs::copy_options::overwrite_existing);
    // It ends before the signature block behind it.
    WriteFile(Files() + "/setup.sh", "#!/bin/sh\necho started > " + Mark() + "\nexit 0\n");
    if (signer == nullptr) return Files() + "/setup.sh";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + sign + "sign " + Files() + " " + signer + " " + Files() +
                           "/setup.sh " + Files() + "/setup.exe")
                              .c_str()),
              0);
    return Files() + "/setup.exe";
  }
  std::string Mark() const { return Files() + "/started"; }
  std::string Download() const { return root_ + "/drive_c/WINDOWS/TEMP/OrvaneSetup.exe"; }
  bool Serve(const std::vector<std::string>& connections) {
    if (!StartServer(connections, address_, 80)) {
      ADD_FAILURE() << "no server on " << address_ << ":80";
      return false;
    }
    return true;
  }
  // One check on a worker of its own, the GUI thread serving meanwhile.
  void Check() {
    bool done = false;
    std::thread worker([&] {
      UpdateChecker().CheckForUpdate();
      done = true;
    });
    EXPECT_TRUE(afx::PumpUntil([&] { return done; }, afx::kNoTimeLimit));
    kernel::Clock::IdleScope joining;
    worker.join();
  }
  std::string Query(const char* method) const {
    return std::string(method) + " http://" + address_ +
           "/autoupdate/?PID=0xFFFB&HWR=1.0.0.0&FWR=1.0.0.5&FLG=0x000b&INFO= HTTP/1.0\n\n";
  }

  std::string address_;
  CWinApp app_{"Tamsoview"};
  MainWindow main_;
};

TEST_F(UpdateCheckTest, AsksOnceAndShowsWhatTheServerSays) {
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  const std::string question = "A newer version of the software is available.\n\nNew Version Info: ";
  const std::string last = "\n\nDo you want to download and install it now?";
  struct Case {
    const char* what;
    std::string reply;
    std::string text;
    UINT type;
  };
  const Case cases[] = {
      {"the negative answer", ok + "updatecode: Theres nothing here\r\n\r\n", kNoUpdate, kBoxStyle},
      {"no updatecode line", ok + "Server: x\r\n\r\n", kNoUpdate, kBoxStyle},
      {"the answer in another case", ok + "updatecode: Here it is\r\n\r\n", kNoUpdate, kBoxStyle},
      {"the answer with a trailing blank", ok + "updatecode: here it is \r\n\r\n", kNoUpdate, kBoxStyle},
      {"an offer, INFO with its blank", ok + "Server: x\r\nupdatecode: here it is\r\nINFO: 2.0 beta\r\n\r\n",
       question + " 2.0 beta" + last, kBoxStyle | MB_YESNO},
      {"an offer without INFO shows the status line", ok + "updatecode: here it is\r\n\r\n",
       question + "HTTP/1.0 200 OK" + last, kBoxStyle | MB_YESNO},
      {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", kServerFailed, kBoxStyle},
  };
  answer = IDNO;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    ASSERT_TRUE(Serve({Steps({Send(c.reply)})}));
    Check();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].type, c.type);
    EXPECT_EQ(Requests(), std::vector<std::string>{Query("HEAD")});
  }
  EXPECT_EQ(boxes[0].caption, "Wireless Utility");
  // Nothing listens: the server message.
  StopServer();
  boxes.clear();
  Check();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kServerFailed);
  EXPECT_FALSE(fs::exists(Download()));
}

TEST_F(UpdateCheckTest, RunsOnlyASetupOfTheTrustedPublisher) {
  const std::string offer = "HTTP/1.0 200 OK\r\nupdatecode: here it is\r\nINFO: 2.0\r\n\r\n";
  struct Case {
    const char* signer;  // nullptr: unsigned
    bool cut;            // the server closes the connection half-way through the file
    bool runs;
  };
  // A download cut short ends the transfer normally with a short body; the
  // signature check is what keeps it from running.
  const Case cases[] = {{nullptr, false, false}, {"other", false, false}, {"publisher", true, false},
                        {"publisher", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.signer != nullptr ? c.signer : "unsigned") + (c.cut ? ", cut short" : ""));
    boxes.clear();
    const std::string setup = SetupProgram(c.signer);
    const std::string bytes = ReadFile(setup);
    ASSERT_TRUE(Serve({Steps({Send(offer)}),
                       Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n"),
                              c.cut ? Send(bytes.substr(0, bytes.size() / 2)) : SendFile(setup)})}));
    Check();
    EXPECT_EQ(Requests(), (std::vector<std::string>{Query("HEAD"), Query("GET")}));
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, kBoxStyle | MB_YESNO);
    if (c.runs) {
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_TRUE(afx::PumpUntil([&] { return ReadFile(Mark()) == "started\n" && main_.exits == 1; }, afx::kNoTimeLimit));
      EXPECT_EQ(g_nExitCode, 1);
    } else {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_EQ(boxes[1].text, kNotTrusted);
      EXPECT_EQ(boxes[1].caption, "Wireless Utility");
      EXPECT_FALSE(fs::exists(Download()));
      EXPECT_FALSE(fs::exists(Mark()));
      EXPECT_EQ(main_.exits, 0);
    }
  }
}

TEST_F(UpdateCheckTest, AStalledDownloadEndsWithTheServerMessageAndKeepsItsPart) {
  const std::string offer = "HTTP/1.0 200 OK\r\nupdatecode: here it is\r\nINFO: 2.0\r\n\r\n";
  ASSERT_TRUE(Serve({Steps({Send(offer)}),
                     Steps({Send("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(1500, 'x')), Stall()})}));
  Check();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, kServerFailed);
  EXPECT_EQ(ReadFile(Download()), std::string(1500, 'x'));
  EXPECT_EQ(main_.exits, 0);
  // The user says No: nothing is fetched.
  boxes.clear();
  answer = IDNO;
  ASSERT_TRUE(Serve({Steps({Send(offer)})}));
  Check();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Requests().size(), 1u);
}

}  // namespace
