// 802.1X profiles with EAP-TLS and with PEAP (MS-CHAP v2 inside) joined
// through the client API as the utility joins them, beside `tamsohost run`
// whose access point has its distribution system on a TAP interface with
// hostapd (driver=wired, its own EAP server) there as the authenticator,
// in a network namespace of the test's own. The certificates are made at
// test time by make_eap_certificates.sh: the user's certificate with its
// key goes into the machine's user "MY" store, both roots into its "ROOT"
// store, and the profiles name them by the thumbprints openssl reports.
//
// Judged by hostapd's log (the authentication and its EAP type), the
// library's log (its server verdicts and the port's status) and tshark's
// reading of the air: the TLS handshakes in EAP-TLS and PEAP, the card's
// certificate sent only in EAP-TLS, and no key exchange from the card
// towards a server the check refused. An untrusted root and a server name
// the certificate does not carry are refused before the card answers the
// server; a wrong PEAP password ends in hostapd's failure. Each failure
// leaves the network. Needs root, TAP interfaces, hostapd, tshark and
// openssl; skipped otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "adapterlib/tests/client_api_probe_process.h"
#include "machine/air/wired/tap_port.h"
#include "machine/air/testing/tshark_judge.h"
#include "outside/tests/running_host.h"
#include "platform/kernel/tests/program_wait.h"
#include "supplicant/tests/veth_pair.h"

namespace {

namespace fs = std::filesystem;
using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;
using tamsolib_test::CardInterfaceId;
using tamsolib_test::Count;
using tamsolib_test::ExpectNoSecretIn;
using tamsolib_test::FileBytes;
using tamsolib_test::Lower;
using tamsolib_test::PlacesUnder;
using tamsolib_test::Probe;
using tamsoguard_test::CommandOutput;
using tamsoguard_test::HaveProgram;
using tamsoguard_test::RunCommand;
using tamsoguard_test::VethPair;

constexpr char kSsid[] = "tamso-eap-tls";
constexpr char kBssid[] = "02:00:00:00:50:17";
constexpr char kTap[] = "tamsods1";
constexpr char kPeapUser[] = "bob";
constexpr char kPeapPassword[] = "Velnir-peap-pass";
constexpr char kWrongPassword[] = "Velnir-wrong-pass";
constexpr char kServerName[] = "radius.velnir.example";
constexpr char kHostapdLog[] = "hostapd.log";

// The SHA-1 thumbprint openssl reports for a certificate, in lower-case hex.
std::string Thumbprint(const fs::path& pem) {
  const std::string line = CommandOutput("openssl x509 -in '" + pem.string() + "' -noout -fingerprint -sha1");
  std::string hex;
  for (size_t at = line.find('='); at != std::string::npos && at < line.size(); ++at)
    if (std::isxdigit(static_cast<unsigned char>(line[at]))) hex += char(std::tolower(static_cast<unsigned char>(line[at])));
  return hex;
}

bool WaitForText(pid_t host, const fs::path& file, const std::string& text, size_t count = 1) {
  return tamso_testing::WaitWhileRunning(host, [&] { return Count(FileBytes(file), text) >= count; });
}

class EapTlsJoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("hostapd") || !TsharkAvailable() || !HaveProgram("openssl"))
      GTEST_SKIP() << "hostapd, tshark or openssl is not installed";
    std::string why;
    if (!machine::air::TapPort::Available(why)) GTEST_SKIP() << "no TAP interfaces here: " << why;
    why = namespace_.Create();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string description =
        std::string("os-version 5.1\n[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\n"
                    "subsystem-id 0x6A11\n[peer]\nname ap\nrole access-point\nssid ") +
        kSsid + "\nchannel 6\naddress " + kBssid + "\nsecurity open\ncapability 0x0011\ndistribution-tap " + kTap + "\n";
    ASSERT_TRUE(host_.Start(description, why)) << why;

    // The certificates, and the machine's stores holding the user's one
    // (with its key) and both roots.
    certificates_ = host_.Base() / "certificates";
    fs::create_directories(certificates_);
    ASSERT_TRUE(RunCommand("sh '" TAMSO_EAP_CERTIFICATE_SCRIPT "' '" + certificates_.string() + "'"));
    const fs::path my = host_.Root() / "certificates" / "current_user" / "MY";
    const fs::path root = host_.Root() / "certificates" / "current_user" / "ROOT";
    fs::create_directories(my);
    fs::create_directories(root);
    for (const char* file : {"alice.pem", "alice.key"}) fs::copy_file(certificates_ / file, my / file);
    for (const char* file : {"root.pem", "other_root.pem"}) fs::copy_file(certificates_ / file, root / file);
    alice_ = Thumbprint(certificates_ / "alice.pem");
    root_ = Thumbprint(certificates_ / "root.pem");
    otherRoot_ = Thumbprint(certificates_ / "other_root.pem");
    ASSERT_EQ(alice_.size(), 40u);
    ASSERT_EQ(root_.size(), 40u);
    ASSERT_EQ(otherRoot_.size(), 40u);

    RunCommand(std::string("echo 1 > /proc/sys/net/ipv6/conf/") + kTap + "/disable_ipv6");
    ASSERT_TRUE(RunCommand(std::string("ip link set ") + kTap + " address " + kBssid + " up"));
    const std::string users = namespace_.WriteFile(
        "users", std::string("\"alice\" TLS\n\"") + kPeapUser + "\" PEAP\n\"" + kPeapUser + "\" MSCHAPV2 \"" +
                     kPeapPassword + "\" [2]\n");
    const std::string config = namespace_.WriteFile(
        "hostapd.conf", std::string("interface=") + kTap +
                            "\ndriver=wired\nieee8021x=1\neapol_version=2\neap_server=1\neap_user_file=" + users +
                            "\nca_cert=" + (certificates_ / "root.pem").string() +
                            "\nserver_cert=" + (certificates_ / "server.pem").string() +
                            "\nprivate_key=" + (certificates_ / "server.key").string() +
                            "\nuse_pae_group_addr=0\nlogger_stdout=-1\nlogger_stdout_level=1\n");
    namespace_.Spawn({"hostapd", config}, kHostapdLog);
    ASSERT_TRUE(namespace_.WaitForLog(kHostapdLog, "AP-ENABLED")) << namespace_.Log(kHostapdLog);
  }

  // hostapd's log holds the text `count` times, for as long as the host runs.
  bool WaitForHostapd(const std::string& text, size_t count) {
    return tamso_testing::WaitWhileRunning(host_.Pid(),
                                           [&] { return Count(namespace_.Log(kHostapdLog), text) >= count; });
  }

  VethPair namespace_;
  outside::testing::RunningHost host_;
  fs::path certificates_;
  std::string alice_, root_, otherRoot_;
};

TEST_F(EapTlsJoinTest, EapTlsAndPeapJoinAndARefusedServerOrPasswordLeavesTheNetwork) {
  const std::string id = CardInterfaceId();
  ASSERT_FALSE(id.empty());
  const fs::path log = host_.Base() / "library.log";
  Probe probe(host_.Root(), log);
  ASSERT_EQ(probe.Ask("open " + id), "open 1");
  const std::string peap = std::string(kPeapUser) + " ";
  const struct {
    const char* name;
    const char* kind;
    std::string key;
  } profiles[] = {
      {"p-tls", "8021x-tls", "alice " + alice_ + " " + root_ + " " + kServerName + " exact"},
      {"p-peap", "8021x-peap", peap + kPeapPassword + " " + root_ + " velnir.example domain"},
      {"p-untrusted", "8021x-tls", "alice " + alice_ + " " + otherRoot_ + " " + kServerName + " exact"},
      {"p-other-name", "8021x-peap", peap + kPeapPassword + " " + root_ + " other.example domain"},
      {"p-wrong", "8021x-peap", peap + kWrongPassword + " -"},
  };
  for (const auto& p : profiles) {
    const std::string added = probe.Ask(std::string("add ") + p.name + " " + kSsid + " " + p.kind + " 6 " + p.key);
    ASSERT_EQ(added.rfind("add 1 ", 0), 0u) << p.name << ": " << added;
  }
  probe.Ask("find");
  ASSERT_EQ(probe.Ask("until-idle up"), "idle yes");

  // EAP-TLS, then PEAP: the server passes the check, the port
  // authenticates, hostapd reports the method.
  ASSERT_EQ(probe.Ask("join p-tls"), "join 1");
  EXPECT_EQ(probe.Ask("until-connected up").rfind(std::string("info 1 ") + kSsid + "/6/", 0), 0u);
  EXPECT_TRUE(WaitForText(host_.Pid(), log, "status: AUTHENTICATED")) << FileBytes(log) << namespace_.Log(kHostapdLog);
  EXPECT_TRUE(WaitForHostapd("CTRL-EVENT-EAP-SUCCESS", 1)) << namespace_.Log(kHostapdLog);
  EXPECT_NE(namespace_.Log(kHostapdLog).find("from STA: EAP Response-TLS (13)"), std::string::npos);
  EXPECT_EQ(probe.Ask("leave"), "leave 1");
  EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);

  ASSERT_EQ(probe.Ask("join p-peap"), "join 1");
  EXPECT_EQ(probe.Ask("until-connected up").rfind(std::string("info 1 ") + kSsid + "/6/", 0), 0u);
  EXPECT_TRUE(WaitForText(host_.Pid(), log, "status: AUTHENTICATED", 2)) << FileBytes(log)
                                                                          << namespace_.Log(kHostapdLog);
  EXPECT_TRUE(WaitForHostapd("CTRL-EVENT-EAP-SUCCESS", 2)) << namespace_.Log(kHostapdLog);
  EXPECT_NE(namespace_.Log(kHostapdLog).find("from STA: EAP Response-PEAP (25)"), std::string::npos);
  EXPECT_EQ(probe.Ask("leave"), "leave 1");
  EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);
  EXPECT_EQ(Count(FileBytes(log), "server verify @0/0:"), 2u * 2) << "a verdict line and a deferred line each";
  EXPECT_EQ(Count(FileBytes(log), ": rejected"), 0u) << FileBytes(log);

  // The wrong password inside the tunnel: hostapd refuses it.
  const size_t failed = Count(FileBytes(log), "status: FAILED");
  ASSERT_EQ(probe.Ask("join p-wrong"), "join 1");
  EXPECT_TRUE(WaitForText(host_.Pid(), log, "status: FAILED", failed + 1)) << FileBytes(log);
  EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);
  EXPECT_TRUE(WaitForHostapd("authentication failed", 1)) << namespace_.Log(kHostapdLog);

  // A root that did not sign the server's certificate, a name it does not
  // carry: refused, the port fails and the card leaves.
  size_t rejected = 0;
  for (const char* name : {"p-untrusted", "p-other-name"}) {
    SCOPED_TRACE(name);
    const size_t failedBefore = Count(FileBytes(log), "status: FAILED");
    ASSERT_EQ(probe.Ask(std::string("join ") + name), "join 1");
    EXPECT_TRUE(WaitForText(host_.Pid(), log, ": rejected", ++rejected)) << FileBytes(log);
    EXPECT_TRUE(WaitForText(host_.Pid(), log, "status: FAILED", failedBefore + 1)) << FileBytes(log);
    EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);
  }
  EXPECT_NE(FileBytes(log).find("INVALID SERVER: missing CA"), std::string::npos) << FileBytes(log);
  EXPECT_NE(FileBytes(log).find(std::string("INVALID SERVER: dNSName=\"") + kServerName + "\""), std::string::npos)
      << FileBytes(log);

  EXPECT_EQ(Count(FileBytes(log), "status: AUTHENTICATED"), 2u) << FileBytes(log);
  EXPECT_EQ(Count(namespace_.Log(kHostapdLog), "CTRL-EVENT-EAP-SUCCESS"), 2u) << namespace_.Log(kHostapdLog);
  EXPECT_EQ(probe.Ask("close"), "close 2");
  host_.Stop();

  // The air: a ClientHello from the card in every join; a key exchange
  // only towards the servers the check passed (EAP-TLS, PEAP, and PEAP
  // with the wrong password), and the card's certificate, which goes in
  // the same flight, only in the EAP-TLS join whose server passed.
  const std::string capture = host_.Capture().string();
  ASSERT_TRUE(fs::exists(capture));
  const std::string card = Lower(host_.StationAddress());
  const std::vector<std::string> prefs = {"tls.desegment_ssl_records:TRUE"};
  size_t hellos = 0, certificates = 0, keyExchanges = 0, serverCertificates = 0;
  std::vector<std::string> methods;
  for (const auto& row :
       TsharkFields(capture, {"wlan.sa", "eap.type", "tls.handshake.type"}, "eap && wlan.bssid == " + Lower(kBssid), prefs)) {
    const bool fromCard = row[0] == card;
    for (size_t from = 0; from <= row[2].size();) {
      const size_t comma = std::min(row[2].find(',', from), row[2].size());
      const std::string type = row[2].substr(from, comma - from);
      from = comma + 1;
      if (fromCard && type == "1") ++hellos;
      if (fromCard && type == "11") ++certificates;
      if (fromCard && type == "16") ++keyExchanges;
      if (!fromCard && type == "11") ++serverCertificates;
    }
    if (fromCard && !row[1].empty()) methods.push_back(row[1]);
  }
  EXPECT_EQ(hellos, 5u);
  EXPECT_EQ(serverCertificates, 5u);
  EXPECT_EQ(certificates, 1u);
  EXPECT_EQ(keyExchanges, 3u);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "13") > 0 && std::count(methods.begin(), methods.end(), "25") > 0,
            true);

  ExpectNoSecretIn({kPeapPassword, kWrongPassword},
                   PlacesUnder(host_.Root(), {{"library log", FileBytes(log)}, {"host report", host_.Output()}}));
}

}  // namespace
