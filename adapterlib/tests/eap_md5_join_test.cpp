// An 802.1X profile with EAP-MD5 joined through the client API as the
// utility joins it: client_api_probe stores the profile and calls
// JoinNetwork beside `tamsohost run`, whose scripted access point (privacy
// on, no key of its own) has its distribution system on a TAP interface;
// hostapd (driver=wired, its own EAP server) on that interface is the
// authenticator, all in a network namespace of the test's own. The SDK
// stand-in runs the exchange with the identity and password the library
// gives when asked. hostapd's log and tshark's reading of the air judge
// it: EAPOL-Start, the identity, a Nak of hostapd's first proposal (GTC)
// to MD5, the MD5 response, Success; a wrong password ends in EAP-Failure,
// the port fails and the card leaves the network; without an
// authenticator three EAPOL-Starts go unanswered and the port fails.
// Neither password is in the library's log, the host's report, the SDK's
// debug log or any file under the machine's root. Needs root, TAP
// interfaces, hostapd and tshark; skipped otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adapterlib/tests/client_api_probe_process.h"
#include "machine/air/wired/tap_port.h"
#include "machine/air/testing/tshark_judge.h"
#include "outside/tests/running_host.h"
#include "platform/kernel/tests/program_wait.h"
#include "platform/win32/registry/registry.h"
#include "supplicant/tests/veth_pair.h"

namespace {

namespace fs = std::filesystem;
using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;
using tamsolib_test::CardInterfaceId;
using tamsolib_test::ExpectNoSecretIn;
using tamsolib_test::PlacesUnder;
using tamsolib_test::Count;
using tamsolib_test::FileBytes;
using tamsolib_test::HexOf;
using tamsolib_test::Lower;
using tamsolib_test::Probe;
using tamsoguard_test::HaveProgram;
using tamsoguard_test::RunCommand;
using tamsoguard_test::VethPair;

constexpr char kSsid[] = "tamso-8021x";
constexpr char kBssid[] = "02:00:00:00:50:07";
constexpr char kTap[] = "tamsods0";
// An access point of the same kind with no authenticator behind it.
constexpr char kSilentSsid[] = "tamso-no-8021x";
constexpr char kSilentBssid[] = "02:00:00:00:50:08";
constexpr char kUser[] = "alice";
constexpr char kPassword[] = "Velnir md5 pass";
constexpr char kWrongPassword[] = "Velnir wrong pass";
constexpr char kHostapdLog[] = "hostapd.log";

// The text in the file, once it is there, for as long as the host runs.
bool WaitForText(pid_t host, const fs::path& file, const std::string& text) {
  return tamso_testing::WaitWhileRunning(host, [&] { return FileBytes(file).find(text) != std::string::npos; });
}

class EapMd5JoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("hostapd") || !TsharkAvailable()) GTEST_SKIP() << "hostapd or tshark is not installed";
    std::string why;
    if (!machine::air::TapPort::Available(why)) GTEST_SKIP() << "no TAP interfaces here: " << why;
    // The namespace of the test's own, where the host makes its TAP
    // interface (the veth pair in it stays unused).
    why = namespace_.Create();
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string description =
        std::string("os-version 5.1\n[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\n"
                    "subsystem-id 0x6A11\n[peer]\nname ap\nrole access-point\nssid ") +
        kSsid + "\nchannel 6\naddress " + kBssid + "\nsecurity open\ncapability 0x0011\ndistribution-tap " + kTap +
        "\n[peer]\nname silent\nrole access-point\nssid " + kSilentSsid + "\nchannel 11\naddress " + kSilentBssid +
        "\nsecurity open\ncapability 0x0011\n";
    ASSERT_TRUE(host_.Start(description, why)) << why;
    // The library's SDK debug log on (in the system's Windows folder), so
    // that what the SDK records is looked at too.
    fs::create_directories(host_.Root() / "drive_c" / "WINDOWS");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\VuZAzi", &key), ERROR_SUCCESS);
    const DWORD on = 1;
    RegSetValueExA(key, "SdkDebugLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
    RegCloseKey(key);

    // The authenticator speaks as the access point: the wired side has the
    // BSSID as its address. Up without IPv6, so the kernel sends nothing of
    // its own. GTC first, so that the SDK's Nak asks for MD5.
    RunCommand(std::string("echo 1 > /proc/sys/net/ipv6/conf/") + kTap + "/disable_ipv6");
    ASSERT_TRUE(RunCommand(std::string("ip link set ") + kTap + " address " + kBssid + " up"));
    const std::string users =
        namespace_.WriteFile("users", std::string("\"") + kUser + "\" GTC,MD5 \"" + kPassword + "\"\n");
    const std::string config = namespace_.WriteFile(
        "hostapd.conf", std::string("interface=") + kTap +
                            "\ndriver=wired\nieee8021x=1\neapol_version=2\neap_server=1\neap_user_file=" + users +
                            "\nuse_pae_group_addr=0\nlogger_stdout=-1\nlogger_stdout_level=1\n");
    namespace_.Spawn({"hostapd", config}, kHostapdLog);
    ASSERT_TRUE(namespace_.WaitForLog(kHostapdLog, "AP-ENABLED")) << namespace_.Log(kHostapdLog);
  }
  VethPair namespace_;
  outside::testing::RunningHost host_;
};

TEST_F(EapMd5JoinTest, TheProfileJoinsThroughEapMd5AndAWrongPasswordFails) {
  const std::string id = CardInterfaceId();
  ASSERT_FALSE(id.empty());
  const fs::path log = host_.Base() / "library.log";
  Probe probe(host_.Root(), log);
  ASSERT_EQ(probe.Ask("open " + id), "open 1");
  for (const auto& [name, password] : {std::pair{"p-md5", kPassword}, std::pair{"p-wrong", kWrongPassword}}) {
    const std::string added = probe.Ask(std::string("add ") + name + " " + kSsid + " 8021x-md5 6 " + kUser + " " +
                                        password);
    ASSERT_EQ(added.rfind("add 1 ", 0), 0u) << added;
  }
  const std::string silent =
      probe.Ask(std::string("add p-silent ") + kSilentSsid + " 8021x-md5 11 " + kUser + " " + kPassword);
  ASSERT_EQ(silent.rfind("add 1 ", 0), 0u) << silent;
  probe.Ask("find");
  ASSERT_EQ(probe.Ask("until-idle up"), "idle yes");
  ASSERT_EQ(probe.Ask("find").rfind("find 2 ", 0), 0u);

  // The right password: the port authenticates, the card stays connected.
  ASSERT_EQ(probe.Ask("join p-md5"), "join 1");
  const std::string info = probe.Ask("until-connected up");
  EXPECT_EQ(info.rfind(std::string("info 1 ") + kSsid + "/6/" + kBssid + "/", 0), 0u) << info;
  EXPECT_TRUE(WaitForText(host_.Pid(), log, "status: AUTHENTICATED")) << FileBytes(log) << namespace_.Log(kHostapdLog);
  EXPECT_TRUE(namespace_.WaitForLog(kHostapdLog, "IEEE 802.1X: authenticated")) << namespace_.Log(kHostapdLog);
  // The library was asked for the identity, the method and the password.
  const std::string asked = FileBytes(log);
  EXPECT_NE(asked.find("identity @0/0:"), std::string::npos) << asked;
  EXPECT_NE(asked.find("response<0,4>"), std::string::npos) << asked;
  EXPECT_NE(asked.find("password @0/0:"), std::string::npos) << asked;
  EXPECT_EQ(probe.Ask("until-connected 1").rfind("info 1 ", 0), 0u) << "the link stays up after the success";
  EXPECT_EQ(probe.Ask("leave"), "leave 1");
  EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);

  // The wrong password: hostapd's EAP-Failure fails the port, and the card
  // leaves the network rather than stay on it unauthenticated.
  ASSERT_EQ(probe.Ask("join p-wrong"), "join 1");
  EXPECT_TRUE(WaitForText(host_.Pid(), log, "status: FAILED")) << FileBytes(log) << namespace_.Log(kHostapdLog);
  EXPECT_TRUE(namespace_.WaitForLog(kHostapdLog, "authentication failed")) << namespace_.Log(kHostapdLog);
  EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);
  EXPECT_EQ(Count(FileBytes(log), "status: AUTHENTICATED"), 1u) << FileBytes(log);

  // No authenticator answers: three EAPOL-Starts, then the port fails and
  // the card leaves.
  const size_t failedBefore = Count(FileBytes(log), "status: FAILED");
  ASSERT_EQ(probe.Ask("join p-silent"), "join 1");
  tamso_testing::WaitWhileRunning(host_.Pid(), [&] { return Count(FileBytes(log), "status: FAILED") > failedBefore; });
  EXPECT_GT(Count(FileBytes(log), "status: FAILED"), failedBefore) << FileBytes(log);
  EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);
  EXPECT_EQ(probe.Ask("close"), "close 2");
  host_.Stop();

  // The air as tshark reads it, the card's frames and the access point's
  // (hostapd's), in their order.
  const std::string capture = host_.Capture().string();
  ASSERT_TRUE(fs::exists(capture));
  const std::string card = Lower(host_.StationAddress());
  std::vector<std::string> fromCard, toCard;
  for (const auto& row : TsharkFields(capture, {"wlan.sa", "eapol.type", "eap.code", "eap.type", "eap.identity",
                                                "eap.desired_type"},
                                      "eapol && wlan.bssid == " + Lower(kBssid))) {
    const std::string fields = row[1] + "," + row[2] + "," + row[3] + "," + row[4] + "," + row[5];
    (row[0] == card ? fromCard : toCard).push_back(fields);
  }
  const auto index = [](const std::vector<std::string>& rows, const std::string& prefix, size_t from = 0) {
    for (size_t i = from; i < rows.size(); ++i)
      if (rows[i].rfind(prefix, 0) == 0) return i;
    return rows.size();
  };
  std::string listing;
  for (const auto& r : fromCard) listing += "card: " + r + "\n";
  for (const auto& r : toCard) listing += "ap: " + r + "\n";
  ASSERT_FALSE(fromCard.empty()) << listing;
  EXPECT_EQ(fromCard[0], "1,,,,") << "EAPOL-Start first\n" << listing;
  const size_t identity = index(fromCard, std::string("0,2,1,") + kUser);
  const size_t nak = index(fromCard, "0,2,3,,4", identity);
  const size_t md5 = index(fromCard, "0,2,4,", nak);
  EXPECT_LT(identity, fromCard.size()) << listing;
  EXPECT_LT(nak, fromCard.size()) << "the Nak for MD5 after the identity\n" << listing;
  EXPECT_LT(md5, fromCard.size()) << "the MD5 response after the Nak\n" << listing;
  EXPECT_GE(std::count_if(fromCard.begin(), fromCard.end(), [](const std::string& r) { return r.rfind("0,2,4,", 0) == 0; }),
            2) << "one MD5 response per join\n" << listing;
  const size_t identityRequest = index(toCard, "0,1,1,");
  const size_t gtc = index(toCard, "0,1,6,", identityRequest);
  const size_t challenge = index(toCard, "0,1,4,", gtc);
  const size_t success = index(toCard, "0,3,", challenge);
  const size_t failure = index(toCard, "0,4,", success);
  EXPECT_LT(gtc, toCard.size()) << listing;
  EXPECT_LT(challenge, toCard.size()) << listing;
  EXPECT_LT(success, toCard.size()) << "hostapd's Success for the right password\n" << listing;
  EXPECT_LT(failure, toCard.size()) << "hostapd's Failure for the wrong one, after the Success\n" << listing;

  // The SDK's debug log holds its account of the exchange.
  bool debugLog = false;
  for (const auto& entry : fs::recursive_directory_iterator(host_.Root()))
    if (entry.is_regular_file() && FileBytes(entry.path()).find("EAP-Success") != std::string::npos) debugLog = true;
  EXPECT_TRUE(debugLog) << "no SDK debug log with the exchange under the machine's root";

  // Unanswered, the EAPOL-Start goes three times (the card's own MAC
  // retries aside: one per sequence number).
  std::set<std::string> starts;
  for (const auto& row : TsharkFields(capture, {"wlan.seq"},
                                      "eapol.type == 1 && wlan.fc.retry == 0 && wlan.bssid == " + Lower(kSilentBssid)))
    starts.insert(row[0]);
  EXPECT_EQ(starts.size(), 3u);

  // Neither password in the clear: not in the library's log, the host's
  // report, the air, or any file under the machine's root (the SDK's debug
  // log among them).
  ExpectNoSecretIn({kPassword, kWrongPassword},
                   PlacesUnder(host_.Root(), {{"library log", FileBytes(log)}, {"host report", host_.Output()}}));
}

}  // namespace
