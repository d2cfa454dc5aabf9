// A user's 802.1X joins through Tamsoview's own dialogs on a running
// machine whose access point has its distribution system on a TAP
// interface, with hostapd there (driver=wired, its own EAP server) as the
// authenticator, in a network namespace of the test's own. The
// certificates are made at test time by adapterlib's
// make_eap_certificates.sh; the user's one (with its key) is in the
// machine's user "MY" store and both roots in its "ROOT" store, as a user
// would have imported them.
//
// From Profiles -> New the user makes an EAP-TLS profile (the certificate
// picked in the selection dialog, the server validated against the root
// and its name) and a PEAP profile with MS-CHAP v2: each joins, as the
// status page shows and hostapd's log of a successful authentication
// confirms. A profile whose chosen root did not sign the server's
// certificate is refused: the library reports the port refused and the
// page never shows the network joined. A profile whose certificate has left the store ends in one
// "Certificate ERROR" box and no join. tshark reads the TLS handshakes off
// the air. Needs root, TAP interfaces, hostapd, tshark and openssl;
// skipped otherwise.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "machine/air/wired/tap_port.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/afx/controls/controls.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/tests/program_wait.h"
#include "platform/win32/processes/library_loader.h"
#include "platform/win32/registry/registry.h"
#include "supplicant/tests/veth_pair.h"
#include "utility/profiles/adv_auth_page.h"
#include "utility/profiles/advanced_prop_sheet.h"
#include "utility/profiles/certificate_dlgs.h"
#include "utility/profiles/my_connections.h"
#include "utility/profiles/new_connection_dlg.h"
#include "utility/profiles/tests/advanced_sheet_driver.h"
#include "utility/shell/tests/running_host_fixture.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;
using sheet_driver::ChooseText;
using sheet_driver::ClickIn;
using sheet_driver::ClickTab;
using tamsoguard_test::CommandOutput;
using tamsoguard_test::HaveProgram;
using tamsoguard_test::RunCommand;
using tamsoguard_test::VethPair;

constexpr char kSsid[] = "Velnir Office";
constexpr char kBssid[] = "02:aa:00:00:00:21";
constexpr char kTap[] = "tamsods2";
constexpr char kCard[] = "02:54:4d:53:00:01";
constexpr char kPeapUser[] = "bob";
constexpr char kPeapPassword[] = "velnir-peap-pass";
constexpr char kHostapdLog[] = "hostapd.log";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void Type(CWnd* dialog, UINT id, const std::string& text) { dialog->GetDlgItem(int(id))->SetWindowText(text.c_str()); }

void Click(CWnd* dialog, UINT id) {
  auto* button = qobject_cast<QAbstractButton*>(dialog->GetDlgItem(int(id))->GetWidget());
  ASSERT_NE(button, nullptr) << id;
  button->click();
}

void TypeIn(CAdvancedPropSheet* sheet, UINT id, const std::string& text) {
  sheet_driver::PageOf(sheet, id)->GetDlgItem(int(id))->SetWindowText(text.c_str());
}

// What the user fills in on the 802.1X page.
struct Choice {
  const char* profile;
  const char* method;  // "TLS" or "PEAP"
  const char* root;    // the trusted root's entry
  const char* serverName;
};

class EapJoinJourneyTest : public RunningHostTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
  }
  // The machine, the certificates in its stores, hostapd behind its access point.
  void StartHost() {
    if (!HaveProgram("hostapd") || !TsharkAvailable() || !HaveProgram("openssl"))
      GTEST_SKIP() << "hostapd, tshark or openssl is not installed";
    std::string why;
    if (!machine::air::TapPort::Available(why)) GTEST_SKIP() << "no TAP interfaces here: " << why;
    why = namespace_.Create();
    if (!why.empty()) GTEST_SKIP() << why;
    PrepareMachine("tamsoview-eap-journey", "5.1",
                   std::string("[peer]\nname office\nrole access-point\nssid ") + kSsid + "\nchannel 6\naddress " +
                       kBssid + "\nsecurity open\ncapability 0x0011\ndistribution-tap " + kTap + "\n",
                   900);
    SpawnHost();
    if (HasFatalFailure()) return;
    g_hAdapterLibrary = nullptr;

    const fs::path made = base_ / "made";
    fs::create_directories(made);
    ASSERT_TRUE(RunCommand("sh '" TAMSO_EAP_CERTIFICATE_SCRIPT "' '" + made.string() + "'"));
    my_ = root_ / "certificates" / "current_user" / "MY";
    const fs::path roots = root_ / "certificates" / "current_user" / "ROOT";
    fs::create_directories(my_);
    fs::create_directories(roots);
    for (const char* file : {"alice.pem", "alice.key"}) fs::copy_file(made / file, my_ / file);
    for (const char* file : {"root.pem", "other_root.pem"}) fs::copy_file(made / file, roots / file);

    RunCommand(std::string("echo 1 > /proc/sys/net/ipv6/conf/") + kTap + "/disable_ipv6");
    ASSERT_TRUE(RunCommand(std::string("ip link set ") + kTap + " address " + kBssid + " up"));
    // EAP-TLS for any identity the certificate's user gives; PEAP for bob.
    const std::string users = namespace_.WriteFile(
        "users", std::string("\"") + kPeapUser + "\" PEAP\n\"" + kPeapUser + "\" MSCHAPV2 \"" + kPeapPassword +
                     "\" [2]\n* TLS\n");
    const std::string config = namespace_.WriteFile(
        "hostapd.conf", std::string("interface=") + kTap +
                            "\ndriver=wired\nieee8021x=1\neapol_version=2\neap_server=1\neap_user_file=" + users +
                            "\nca_cert=" + (made / "root.pem").string() +
                            "\nserver_cert=" + (made / "server.pem").string() +
                            "\nprivate_key=" + (made / "server.key").string() +
                            "\nuse_pae_group_addr=0\nlogger_stdout=-1\nlogger_stdout_level=1\n");
    namespace_.Spawn({"hostapd", config}, kHostapdLog);
    ASSERT_TRUE(namespace_.WaitForLog(kHostapdLog, "AP-ENABLED")) << namespace_.Log(kHostapdLog);
  }
  std::string Capture() const { return (root_ / "air.pcap").string(); }
  size_t Successes() const { return Count(namespace_.Log(kHostapdLog), "CTRL-EVENT-EAP-SUCCESS"); }

  static void ManageTheAdapter(CUtilityDlg& d) {
    auto manage = win32::ProcAddress<SetManagementAppFn>(g_hAdapterLibrary, "SetManagementApp");
    ASSERT_NE(manage, nullptr);
    int utility = 1;
    EXPECT_EQ(manage(g_hClientApi, &utility), 1);
    d.SendMessage(WM_ZERO_CONFIG_STATE, 0, 0);
  }
  bool ConnectedTo(CYourConnectionDlg& page, const std::string& ssid) {
    return afx::PumpUntil(
               [&] {
                 page.UpdateCurrentBSSStatus();
                 return page.SsidText() == ssid || !HostRunning();
               },
               afx::kNoTimeLimit) &&
           page.SsidText() == ssid;
  }
  // Profiles -> New: the user's 802.1X profile, and Connect.
  // `beforeConnect` runs when the profile is filled in.
  void NewProfile(CUtilityDlg& d, const Choice& c, const std::function<void()>& beforeConnect = nullptr) {
    bool asked = false, picked = false;
    AnswerDialog<CNewConnectionDlg>(asked, [&](CNewConnectionDlg& dialog) {
      Type(&dialog, IDC_SSID, kSsid);
      Type(&dialog, IDC_PROFILE_NAME, c.profile);
      Click(&dialog, IDC_NEW_CONNECTION_ADVANCED);
      CAdvancedPropSheet* s = dialog.pAdvancedSheet;
      EXPECT_TRUE(ChooseText(s, IDC_ADV_AUTH, "802.1X"));
      EXPECT_TRUE(ChooseText(s, IDC_ADV_ENCRYPTION, "WEP"));
      ClickTab(s, 1);
      EXPECT_TRUE(ChooseText(s, IDC_AUTH_METHOD, c.method));
      if (std::string(c.method) == "TLS") {
        AnswerDialog<CCerticateSelectDlg>(picked, [](CCerticateSelectDlg& select) {
          select.List().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
          select.PostMessage(WM_COMMAND, IDOK, 0);
        });
        ClickIn(s, IDC_AUTH_SELECT_CERT);
        EXPECT_TRUE(picked) << "no certificate selection";
        TypeIn(s, IDC_AUTH_IDENTITY, "alice");
      } else {
        EXPECT_TRUE(ChooseText(s, IDC_AUTH_INNER, "MS-CHAP v2"));
        TypeIn(s, IDC_AUTH_USER, kPeapUser);
        TypeIn(s, IDC_AUTH_PASSWORD, kPeapPassword);
        TypeIn(s, IDC_AUTH_CONFIRM, kPeapPassword);
      }
      ClickIn(s, IDC_AUTH_VALIDATE_SERVER);
      EXPECT_TRUE(ChooseText(s, IDC_AUTH_CA, c.root));
      TypeIn(s, IDC_AUTH_SERVER_NAME, c.serverName);
      if (beforeConnect) beforeConnect();
      Click(&dialog, kNewConnectionConnect);
    });
    ASSERT_TRUE(d.PropertySheet()->SetActivePage(1));
    Click(&d.ProfilesPage(), IDC_PROFILE_NEW);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(d.PropertySheet()->SetActivePage(0));
  }

  VethPair namespace_;
  fs::path my_;
};

TEST_F(EapJoinJourneyTest, EapTlsAndPeapJoinAnUntrustedServerAndAMissingCertificateDoNot) {
  HoldConnectionChecks();
  StartHost();
  if (HasFatalFailure() || IsSkipped()) return;
  const Choice tls = {"office tls", "TLS", "Velnir Test Root", "radius.velnir.example"};
  const Choice peap = {"office peap", "PEAP", "Velnir Test Root", "velnir.example"};
  const Choice untrusted = {"office untrusted", "TLS", "Velnir Other Root", "radius.velnir.example"};
  const Choice missing = {"office missing", "TLS", "Velnir Test Root", "radius.velnir.example"};
  bool shownJoined = false;
  auto journeys = [&](CUtilityDlg& d) {
    CYourConnectionDlg& page = d.StatusPage();
    ManageTheAdapter(d);
    if (HasFatalFailure()) return;
    afx::PumpUntil(
        [&] {
          page.WaitForScan();
          if (!page.NetworkRows().empty()) return true;
          page.OnRefresh();
          return false;
        },
        afx::kNoTimeLimit);

    for (const Choice* c : {&tls, &peap}) {
      SCOPED_TRACE(c->profile);
      const size_t before = Successes();
      NewProfile(d, *c);
      if (HasFatalFailure()) return;
      EXPECT_EQ(d.JoinedProfileName(), c->profile);
      ASSERT_TRUE(ConnectedTo(page, kSsid));
      EXPECT_TRUE(tamso_testing::WaitWhileRunning(host_, [&] { return Successes() > before; }))
          << namespace_.Log(kHostapdLog);
      Leave(page);
    }

    // The root the user chose did not sign the server's certificate: once
    // the server's certificate is on the air the join is refused, and the
    // page shows no connection with its tips, never the network joined.
    {
      SCOPED_TRACE(untrusted.profile);
      const std::string serverCertificates =
          std::string("tls.handshake.type == 11 && wlan.sa == ") + kBssid;
      const size_t earlier = TsharkFields(Capture(), {"frame.number"}, serverCertificates).size();
      NewProfile(d, untrusted);
      if (HasFatalFailure()) return;
      afx::PumpUntil(
          [&] {
            page.UpdateCurrentBSSStatus();
            if (page.SsidText() == kSsid) shownJoined = true;
            return !HostRunning() || TsharkFields(Capture(), {"frame.number"}, serverCertificates).size() > earlier;
          },
          afx::kNoTimeLimit);
      ASSERT_TRUE(HostRunning());
      // The library tells the port refused (3), as the join notice asks it.
      auto authorisation = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "ZX_GetPortAuthorisation");
      ASSERT_NE(authorisation, nullptr);
      EXPECT_TRUE(afx::PumpUntil(
          [&] {
            page.UpdateCurrentBSSStatus();
            if (page.SsidText() == kSsid) shownJoined = true;
            return authorisation() == 3 || !HostRunning();
          },
          afx::kNoTimeLimit));
      EXPECT_EQ(authorisation(), 3);
      page.UpdateCurrentBSSStatus();
      EXPECT_TRUE(page.SsidText().empty());
      EXPECT_FALSE(page.Connected());
    }

    // The certificate the user picked leaves the store before Connect:
    // the click finds it missing, one box tells so, nothing is joined.
    {
      SCOPED_TRACE(missing.profile);
      NewProfile(d, missing, [&] {
        for (const char* file : {"alice.pem", "alice.key"}) fs::remove(my_ / file);
      });
      page.UpdateCurrentBSSStatus();
      EXPECT_TRUE(page.SsidText().empty());
    }
  };
  const StartRecord record = RunStart(BuildProgramFolder(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    journeys(d);
    d.SendMessage(WM_COMMAND, ID_TRAY_EXIT, 0);
  });
  if (auto sdkExit = win32::ProcAddress<int (*)()>(g_hAdapterLibrary, "acExit")) sdkExit();
  EXPECT_FALSE(shownJoined) << "the page showed the refused server's network joined";
  EXPECT_EQ(Successes(), 2u) << namespace_.Log(kHostapdLog);
  size_t certificateBoxes = 0;
  std::string boxes;
  for (const MessageBoxCall& box : record.boxes) {
    boxes += box.caption + ": " + box.text + "\n";
    if (box.caption == "Certificate ERROR") ++certificateBoxes;
  }
  EXPECT_EQ(certificateBoxes, 1u) << boxes;
  EXPECT_EQ(record.boxes.size(), 1u) << boxes;
  EndHost();

  // On the air: the card's ClientHello in the three joins that reached the
  // authenticator (none for the missing certificate), its key exchange only
  // towards the two servers it accepted.
  size_t hellos = 0, keyExchanges = 0;
  for (const auto& row : TsharkFields(Capture(), {"tls.handshake.type"},
                                      std::string("eap && wlan.sa == ") + kCard + " && wlan.bssid == " + kBssid)) {
    for (size_t from = 0; from <= row[0].size();) {
      const size_t comma = std::min(row[0].find(',', from), row[0].size());
      const std::string type = row[0].substr(from, comma - from);
      from = comma + 1;
      if (type == "1") ++hellos;
      if (type == "16") ++keyExchanges;
    }
  }
  EXPECT_EQ(hellos, 3u);
  EXPECT_EQ(keyExchanges, 2u);
}

}  // namespace
