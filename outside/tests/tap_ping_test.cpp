// The Linux network stack on both ends of the simulated air: `tamsohost
// run` on real time, in a network namespace of the test's own, binds the
// card's protocol side to one TAP interface and the access point's
// distribution system to another (both chosen on its command line). The
// test moves each interface into a namespace of its own, gives them
// addresses of one subnet and runs the system's ping from the card's side
// to the wired side: the echo requests go down the driver's send path, over
// the air to the access point and out of its distribution system, the
// replies come back the other way. ping's own count and tshark's reading
// of the air's capture judge it. Needs root and /dev/net/tun; skipped
// otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "machine/air/wired/tap_port.h"
#include "machine/air/testing/tshark_judge.h"
#include "hostlink/oid_client.h"
#include "outside/tests/running_host.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/tests/program_wait.h"
#include "platform/win32/setupapi/device_tree.h"

namespace {

using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr char kSsid[] = "TapNet";
constexpr char kBssid[] = "02:aa:00:00:00:01";
constexpr char kCardTap[] = "tamsocard0";
constexpr char kWireTap[] = "tamsowire0";
constexpr char kCardIp[] = "10.77.0.1";
constexpr char kWireIp[] = "10.77.0.2";
constexpr char kCardIp6[] = "fd77::1";
constexpr char kWireIp6[] = "fd77::2";
constexpr unsigned kSlot = 3;
constexpr char kMachine[] =
    "[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n"
    "[peer]\nname ap\nrole access-point\nssid TapNet\nchannel 6\naddress 02:aa:00:00:00:01\n";
// The driver's survey state (a vendor OID): 0x1AA while a survey runs.
constexpr uint32_t kOidScanState = 0xFF0101BD;
constexpr uint32_t kScanStateRunning = 0x1AA;

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A network namespace held by a child process that does nothing else; it
// goes when the object goes or the test process dies. Commands run in it
// through a shell that has joined it.
class Namespace {
 public:
  // Empty when the namespace is there, else why not.
  std::string Create() {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return "no pipe";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      const char state = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
      (void)!write(ready[1], &state, 1);
      for (;;) pause();
    }
    close(ready[1]);
    char state = 0;
    const bool made = pid_ > 0 && read(ready[0], &state, 1) == 1 && state == 1;
    close(ready[0]);
    return made ? "" : "cannot make a network namespace";
  }
  ~Namespace() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

  // Runs a shell command in the namespace; its exit status, and its
  // standard output and error in `output`.
  int Run(const std::string& command, std::string* output = nullptr) const {
    const std::string path = "/proc/" + std::to_string(pid_) + "/ns/net";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(126);
      dup2(out[1], 1);
      dup2(out[1], 2);
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

class TapPingTest : public ::testing::Test {
 protected:
  // The machine the host runs.
  virtual std::string Machine() const { return kMachine; }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces and TAP interfaces";
    std::string why;
    if (!machine::air::TapPort::Available(why)) GTEST_SKIP() << "no TAP interfaces here: " << why;
    if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    if (!HaveProgram("ping") || !HaveProgram("ip")) GTEST_SKIP() << "ping (iputils-ping) or ip (iproute2) is missing";
    // The host's interfaces are made in a namespace of the test's own, so
    // that nothing of the test is seen outside it.
    if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "network namespaces are not available here";
    why = station_.Create();
    if (why.empty()) why = wire_.Create();
    if (!why.empty()) GTEST_SKIP() << why;

    ASSERT_TRUE(host_.Start(Machine(), why,
                            {"--protocol-tap", std::to_string(kSlot) + ":" + kCardTap, "--distribution-tap",
                             std::string("ap:") + kWireTap}))
        << why;
    ASSERT_NE(host_.Output().find(std::string("protocol side on TAP interface ") + kCardTap), std::string::npos)
        << host_.Output();
    Place(station_, kCardTap, kCardIp);
    Place(wire_, kWireTap, kWireIp);
  }

  // Moves the interface into the namespace and brings it up there with
  // its address, without IPv6 (so that the stacks send nothing of their
  // own but what the test asks).
  void Place(const Namespace& ns, const std::string& tap, const std::string& ip) {
    std::string out;
    ASSERT_EQ(std::system(("ip link set " + tap + " netns " + std::to_string(ns.Pid()) + " >/dev/null 2>&1").c_str()),
              0)
        << "cannot move " << tap;
    ns.Run("echo 1 > /proc/sys/net/ipv6/conf/" + tap + "/disable_ipv6");
    ASSERT_EQ(ns.Run("ip addr add " + ip + "/24 dev " + tap + " && ip link set " + tap + " up", &out), 0) << out;
  }

  std::string Link(const Namespace& ns, const std::string& tap) const {
    std::string out;
    ns.Run("ip link show " + tap, &out);
    return out;
  }

  // What a security mode asks of the card besides the SSID: OIDs set
  // before the connect, and after it (a pairwise key once associated).
  struct OidSetting {
    uint32_t oid;
    std::vector<uint8_t> value;
  };
  virtual std::vector<OidSetting> BeforeConnect() const { return {}; }
  virtual std::vector<OidSetting> AfterConnect() const { return {}; }

  // Connects the card to the access point as the operating system does:
  // a survey (its end shows in the driver's scan state), then the SSID set;
  // the card is connected when the miniport says so.
  void Connect() {
    hostlink::OidClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(host_.Root(), error)) << error;
    for (const OidSetting& o : BeforeConnect()) ASSERT_EQ(client.Set(kSlot, o.oid, o.value).status, 0u) << o.oid;
    ASSERT_EQ(client.Set(kSlot, OID_802_11_BSSID_LIST_SCAN, {}).status, 0u);
    // Each wait lasts until its condition holds, or the host has ended.
    const bool surveyed = tamso_testing::WaitWhileRunning(host_.Pid(), [&] {
      const hostlink::OidReply state = client.Query(kSlot, kOidScanState, 4);
      uint32_t value = kScanStateRunning;
      if (state.sent && state.status == 0 && state.data.size() >= 4) std::memcpy(&value, state.data.data(), 4);
      return value != kScanStateRunning;
    });
    ASSERT_TRUE(surveyed) << "the survey did not end";
    std::vector<uint8_t> ssid(36, 0);
    ssid[0] = uint8_t(std::strlen(kSsid));
    std::memcpy(ssid.data() + 4, kSsid, std::strlen(kSsid));
    ASSERT_EQ(client.Set(kSlot, OID_802_11_SSID, ssid).status, 0u);
    const bool connected = tamso_testing::WaitWhileRunning(host_.Pid(), [&] {
      const hostlink::OidReply media = client.Query(kSlot, OID_GEN_MEDIA_CONNECT_STATUS, 4);
      return media.sent && media.status == 0 && media.data == std::vector<uint8_t>{0, 0, 0, 0};
    });
    ASSERT_TRUE(connected) << "the card did not connect\n" << host_.Output();
    for (const OidSetting& o : AfterConnect()) ASSERT_EQ(client.Set(kSlot, o.oid, o.value).status, 0u) << o.oid;
  }

  // Whether the miniport reports the card connected.
  bool MediaConnected() {
    hostlink::OidClient client;
    std::string error;
    if (!client.Connect(host_.Root(), error)) return false;
    const hostlink::OidReply media = client.Query(kSlot, OID_GEN_MEDIA_CONNECT_STATUS, 4);
    return media.sent && media.status == 0 && media.data == std::vector<uint8_t>{0, 0, 0, 0};
  }

  // Waits until the card's interface shows the carrier or shows none (or
  // the host has ended), however long a busy machine takes.
  bool CarrierBecomes(bool up) {
    return tamso_testing::WaitWhileRunning(host_.Pid(), [&] {
      const std::string link = Link(station_, kCardTap);
      return (link.find("NO-CARRIER") == std::string::npos && link.find("LOWER_UP") != std::string::npos) == up;
    });
  }
  // IPv6 on both interfaces, each with its address of one /64 (no
  // duplicate detection, so that the address is there at once).
  void WithIpv6() {
    std::string out;
    for (const auto& [ns, tap, ip] : {std::tuple{&station_, kCardTap, kCardIp6}, std::tuple{&wire_, kWireTap, kWireIp6}}) {
      ns->Run("echo 0 > /proc/sys/net/ipv6/conf/" + std::string(tap) + "/disable_ipv6");
      ASSERT_EQ(ns->Run("ip -6 addr add " + std::string(ip) + "/64 dev " + tap + " nodad", &out), 0) << out;
    }
  }
  // The card's fragmentation threshold through its OID.
  void FragmentAt(uint32_t bytes) {
    hostlink::OidClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(host_.Root(), error)) << error;
    std::vector<uint8_t> value(4);
    std::memcpy(value.data(), &bytes, 4);
    ASSERT_EQ(client.Set(kSlot, OID_802_11_FRAGMENTATION_THRESHOLD, value).status, 0u);
  }
  // The replies ping counted, of `count` requests (it waits at most 30 s);
  // `options` go before the address (the size, -6).
  std::string Ping(int count, const std::string& options = "", const std::string& to = kWireIp) {
    return PingFrom(station_, count, options, to);
  }
  std::string PingFrom(const Namespace& ns, int count, const std::string& options, const std::string& to) {
    std::string out;
    ns.Run("ping -n -c " + std::to_string(count) + " -i 0.2 -w 30 " + options + " " + to, &out);
    std::smatch counts;
    if (!std::regex_search(out, counts, std::regex(R"((\d+) packets transmitted, (\d+) received)"))) return out;
    return counts[2].str();
  }

  Namespace station_, wire_;
  outside::testing::RunningHost host_;
};

TEST_F(TapPingTest, EchoRequestsAndRepliesCrossTheAirBetweenTheTwoStacks) {
  // The card's interface has the card's address, and no carrier while the
  // card is not connected; the carrier comes with the connection. (The
  // card's link supervision may join the open network of its own accord
  // before the test asks, however soon: the interface is judged without
  // carrier only while the card says it is not connected, before and after.)
  const bool downBefore = !MediaConnected();
  const std::string before = Link(station_, kCardTap);
  const bool downAfter = !MediaConnected();
  EXPECT_NE(before.find("link/ether " + Lower(host_.StationAddress())), std::string::npos) << before;
  if (downBefore && downAfter) EXPECT_NE(before.find("NO-CARRIER"), std::string::npos) << before;
  Connect();
  ASSERT_TRUE(CarrierBecomes(true)) << Link(station_, kCardTap);

  // ping waits (at most 30 s) until five echo replies have come.
  EXPECT_EQ(Ping(5), "5");
  ASSERT_TRUE(host_.Stop()) << host_.Output();

  // The air: each echo request from the card to the access point (to the
  // distribution system), each reply from the access point to the card
  // (from it), with the addresses of the two stacks; ping's identifier on
  // both. On real time a frame may be heard again as its retry.
  const std::string capture = host_.Capture().string();
  EXPECT_TRUE(TsharkProblems(capture).empty()) << ::testing::PrintToString(TsharkProblems(capture));
  const std::string card = Lower(host_.StationAddress());
  const auto rows = TsharkFields(
      capture, {"wlan.fc.ds", "wlan.ta", "wlan.ra", "ip.src", "ip.dst", "icmp.type", "icmp.ident", "icmp.seq"},
      "icmp");
  std::map<std::string, std::set<std::string>> requests, replies;  // by identifier: sequence numbers
  for (const auto& r : rows) {
    const bool request = r[0] == "0x01" && r[1] == card && r[2] == kBssid && r[3] == kCardIp && r[4] == kWireIp &&
                         r[5] == "8";
    const bool reply = r[0] == "0x02" && r[1] == kBssid && r[2] == card && r[3] == kWireIp && r[4] == kCardIp &&
                       r[5] == "0";
    EXPECT_TRUE(request || reply) << "an ICMP frame of neither kind: " << ::testing::PrintToString(r);
    if (request || reply) (request ? requests : replies)[r[6]].insert(r[7]);
  }
  ASSERT_EQ(requests.size(), 1u) << "one ping, one identifier: " << ::testing::PrintToString(rows);
  const std::set<std::string>& asked = requests.begin()->second;
  const std::set<std::string>& answered = replies[requests.begin()->first];
  EXPECT_GE(asked.size(), 5u);
  std::vector<std::string> both;
  std::set_intersection(asked.begin(), asked.end(), answered.begin(), answered.end(), std::back_inserter(both));
  EXPECT_GE(both.size(), 5u) << "echo requests answered on the air: " << ::testing::PrintToString(both);
  EXPECT_TRUE(std::includes(asked.begin(), asked.end(), answered.begin(), answered.end()))
      << "a reply to no request on the air";
}

// The access point's security and what the card is given for it: WEP
// under a 40-bit key, and WPA2's CCMP under a pairwise key both sides
// hold (the card's through the key OID once associated).
struct Security {
  const char* name;
  const char* peerLines;  // added to the access point's [peer] section
  uint32_t authenticationMode;
  uint32_t encryptionStatus;
  uint32_t keyOid;  // 0: none
  std::vector<uint8_t> key;
};

std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

void PrintTo(const Security& s, std::ostream* os) { *os << s.name; }

const Security kSecurities[] = {
    {"open", "", 0, 1, 0, {}},
    {"wep", "security wep\nkey abcde\n", 0, 0, OID_802_11_ADD_WEP, {'a', 'b', 'c', 'd', 'e'}},
    {"wpa2", "cipher ccmp\npairwise-key c0c1c2c3c4c5c6c7c8c9cacbcccdcecf\ngroup-key c0c1c2c3c4c5c6c7c8c9cacbcccdcecf\n"
             "rsn-element 01 00 00 0f ac 04 01 00 00 0f ac 04 01 00 00 0f ac 02 00 00\ncapability 0x0011\n",
     7, 6, OID_802_11_ADD_KEY, {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF}},
};

class FragmentedTapPingTest : public TapPingTest, public ::testing::WithParamInterface<Security> {
 protected:
  std::string Machine() const override { return std::string(kMachine) + GetParam().peerLines; }
  // The key record of the key's OID: WEP as transmit key 0; a pairwise
  // key of the access point.
  std::vector<uint8_t> KeyRecord() const {
    const Security& s = GetParam();
    std::vector<uint8_t> r;
    const uint32_t length = static_cast<uint32_t>(s.key.size());
    if (s.keyOid == OID_802_11_ADD_WEP) {
      for (uint32_t v : {12 + length, 0x80000000u, length}) for (uint8_t b : Le32(v)) r.push_back(b);
    } else {
      for (uint32_t v : {32 + length, 0xC0000000u, length}) for (uint8_t b : Le32(v)) r.push_back(b);
      for (size_t octet = 0; octet < 6; ++octet)
        r.push_back(uint8_t(std::stoul(std::string(kBssid + 3 * octet, 2), nullptr, 16)));
      r.resize(32, 0);
    }
    r.insert(r.end(), s.key.begin(), s.key.end());
    return r;
  }
  std::vector<OidSetting> BeforeConnect() const override {
    const Security& s = GetParam();
    std::vector<OidSetting> o = {{OID_802_11_AUTHENTICATION_MODE, Le32(s.authenticationMode)},
                                 {OID_802_11_WEP_STATUS, Le32(s.encryptionStatus)}};
    if (s.keyOid == OID_802_11_ADD_WEP) o.push_back({s.keyOid, KeyRecord()});
    return o;
  }
  std::vector<OidSetting> AfterConnect() const override {
    if (GetParam().keyOid != OID_802_11_ADD_KEY) return {};
    return {{OID_802_11_ADD_KEY, KeyRecord()}};
  }
};

// Echo requests of 1,000 bytes with the card's fragmentation threshold at
// 256 and at 512 bytes: each leaves the card in fragments (each encrypted
// on its own), the access point puts them together before its
// distribution system, and every one is answered.
TEST_P(FragmentedTapPingTest, FragmentedEchoRequestsAreAnsweredAtEitherThreshold) {
  Connect();
  ASSERT_TRUE(CarrierBecomes(true)) << Link(station_, kCardTap);
  for (uint32_t threshold : {256u, 512u}) {
    SCOPED_TRACE("threshold " + std::to_string(threshold));
    FragmentAt(threshold);
    EXPECT_EQ(Ping(3, "-s 1000"), "3");
  }
  ASSERT_TRUE(host_.Stop()) << host_.Output();
  const std::string capture = host_.Capture().string();
  EXPECT_TRUE(TsharkProblems(capture).empty()) << ::testing::PrintToString(TsharkProblems(capture));
  // The card's fragments: numbers past 0.
  const auto later = TsharkFields(capture, {"wlan.frag"}, "wlan.fc.ds == 0x1 && wlan.frag > 0",
                                  {"wlan.defragment:FALSE"});
  EXPECT_GE(later.size(), 6u) << "each echo request in fragments";
}

INSTANTIATE_TEST_SUITE_P(Security, FragmentedTapPingTest, ::testing::ValuesIn(kSecurities),
                         [](const auto& info) { return std::string(info.param.name); });

// IPv6 on both stacks: neighbour discovery's solicitations go to the
// solicited-node groups, so the wired side finds the card's side only when
// group frames reach the card's interface. A ping from the wired side to
// the card's side is answered, then one the other way.
TEST_F(TapPingTest, AnIpv6PingCrossesTheAirWithNeighbourDiscovery) {
  WithIpv6();
  Connect();
  ASSERT_TRUE(CarrierBecomes(true)) << Link(station_, kCardTap);
  EXPECT_EQ(PingFrom(wire_, 3, "-6", kCardIp6), "3") << "from the wired side";
  EXPECT_EQ(Ping(3, "-6", kWireIp6), "3") << "from the card's side";
  ASSERT_TRUE(host_.Stop()) << host_.Output();
  const std::string capture = host_.Capture().string();
  EXPECT_TRUE(TsharkProblems(capture).empty()) << ::testing::PrintToString(TsharkProblems(capture));
  // A neighbour solicitation from the wired side went to the card as a
  // group frame, and the echo replies came from the wired address.
  bool toGroup = false;
  for (const auto& r : TsharkFields(capture, {"wlan.da"}, "wlan.fc.ds == 0x2 && icmpv6.type == 135"))
    toGroup = toGroup || r[0].rfind("33:33:ff:", 0) == 0;
  EXPECT_TRUE(toGroup) << "no solicitation to a solicited-node group reached the card";
  EXPECT_GE(TsharkFields(capture, {"frame.number"},
                         "wlan.fc.ds == 0x1 && icmpv6.type == 129 && ipv6.src == " + std::string(kCardIp6))
                .size(),
            3u)
      << "the card's side answered";
  EXPECT_GE(TsharkFields(capture, {"frame.number"},
                         "wlan.fc.ds == 0x2 && icmpv6.type == 129 && ipv6.src == " + std::string(kWireIp6))
                .size(),
            3u);
}

// The card's device removed while the Linux stack floods the interface:
// the binding goes before the card stops (no frame reaches a card that is
// gone, and the run stays free of violations), the interface stays and
// loses its carrier; the card back through a re-enumeration binds to it
// again, with its address and no carrier until it connects.
TEST_F(TapPingTest, TheInterfaceOutlivesTheCardsRemovalAndIsBoundAgainWhenItIsBack) {
  Connect();
  ASSERT_TRUE(CarrierBecomes(true)) << Link(station_, kCardTap);
  std::string instance;
  for (const std::string& id : win32::DeviceInstanceIds()) {
    const auto device = win32::ReadDeviceInstance(id);
    if (device && device->present) instance = id;
  }
  ASSERT_FALSE(instance.empty());
  station_.Run(std::string("ping -n -f -w 4 ") + kWireIp + " >/dev/null 2>&1 &");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  hostlink::OidClient client;
  std::string error;
  ASSERT_TRUE(client.Connect(host_.Root(), error)) << error;
  ASSERT_EQ(client.StopDevice(instance).result, hostlink::kOidRequestDone);
  EXPECT_TRUE(CarrierBecomes(false)) << Link(station_, kCardTap);
  std::this_thread::sleep_for(std::chrono::seconds(4));  // the flood ends
  // As user mode does it: the stopped instance removed, the tree
  // enumerated again, and the card starts as a new instance.
  ASSERT_TRUE(win32::DeleteDeviceInstance(instance));
  ASSERT_EQ(client.Reenumerate().result, hostlink::kOidRequestDone);
  EXPECT_NE(host_.Output().find("card in slot 3 started again"), std::string::npos) << host_.Output();
  // The new instance is bound to the same interface, without carrier until
  // it connects (which its link supervision may do of its own accord).
  const bool downBefore = !MediaConnected();
  const std::string link = Link(station_, kCardTap);
  const bool downAfter = !MediaConnected();
  EXPECT_NE(link.find("link/ether " + Lower(host_.StationAddress())), std::string::npos) << link;
  if (downBefore && downAfter) EXPECT_NE(link.find("NO-CARRIER"), std::string::npos) << link;
  ASSERT_TRUE(host_.Stop()) << host_.Output();
}

}  // namespace
