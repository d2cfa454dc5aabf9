// The client API on a running machine, called as the utility calls it: a
// program of its own (client_api_probe) beside `tamsohost run`, whose
// machine has a brand card and scripted access points, open, WEP-40 and
// WEP-104 (and WPA-PSK/TKIP, WPA2-PSK/CCMP). OpenAPI finds the card; a
// profile of each kind is stored, listed and read back byte for byte;
// FindNetworks lists the access points with their classes; each profile
// is joined and GetCurrentConnectionInfo describes the connection;
// LeaveNetwork disconnects. tshark judges the capture of the air: the
// card's association request to each access point it joined, the
// access point's success, and the card's disassociation when it left;
// for the pre-shared keys, given only the pass phrase and the SSID, it
// decrypts the data frames from the handshake it saw. No key is left in
// the clear in the library's log, the driver's event ring or the
// machine's files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <openssl/evp.h>

#include "adapterlib/tests/client_api_probe_process.h"
#include "machine/air/testing/tshark_judge.h"
#include "platform/kernel/tests/program_wait.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using machine::air::testing::TsharkAvailable;
using tamsolib_test::CardInterfaceId;
using tamsolib_test::Count;
using tamsolib_test::EventRing;
using tamsolib_test::ExpectNoSecretIn;
using tamsolib_test::FileBytes;
using tamsolib_test::HexOf;
using tamsolib_test::Lower;
using tamsolib_test::PlacesUnder;
using tamsolib_test::Probe;
using machine::air::testing::TsharkFields;

// The bytes a text of hexadecimal digits stands for.
std::string KeyBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The WPA pre-shared key of a pass phrase and SSID, as OpenSSL derives it.
std::string PairwiseMasterKey(const std::string& passPhrase, const std::string& ssid) {
  unsigned char key[32];
  if (PKCS5_PBKDF2_HMAC_SHA1(passPhrase.data(), int(passPhrase.size()),
                             reinterpret_cast<const unsigned char*>(ssid.data()), int(ssid.size()), 4096, sizeof key,
                             key) != 1)
    return {};
  return std::string(reinterpret_cast<const char*>(key), sizeof key);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The access points of the machine, and the profile that joins each.
struct Network {
  const char* kind;  // the probe's profile kind
  const char* ssid;
  unsigned channel;
  const char* address;
  const char* security;  // the machine description's
  const char* key;       // the access point's key and the profile's key text
  const char* script;    // more lines of the access point's script
  int cipher, auth;      // the classes FindNetworks gives it
  bool handshake;        // needs the SDK's 4-way handshake
};

const Network kNetworks[] = {
    // Its distribution system echoes the wired host's frames.
    {"open", "tamso-open", 1, "02:00:00:00:50:01", "open", "", "distribution-echo yes\n", 0, 0, false},
    {"wep", "tamso-wep40", 6, "02:00:00:00:50:02", "wep", "0A1B2C3D4E", "", 1, 1, false},
    {"wep", "tamso-wep104", 11, "02:00:00:00:50:03", "wep", "00112233445566778899AABBCC", "", 1, 1, false},
    // Privacy, and the WPA element of TKIP with a pre-shared key.
    {"wpa-psk", "tamso-wpa", 3, "02:00:00:00:50:04", "wpa-psk", "correct horse battery",
     "capability 0x0011\nwpa-element 00 50 f2 01 01 00 00 50 f2 02 01 00 00 50 f2 02 01 00 00 50 f2 02\n"
     "distribution-echo yes\n",
     2, 4, true},
    // Privacy, and the RSN element of CCMP with a pre-shared key.
    {"wpa2-psk", "tamso-wpa2", 9, "02:00:00:00:50:05", "wpa2-psk", "staple battery horse",
     "capability 0x0011\nrsn-element 01 00 00 0f ac 04 01 00 00 0f ac 04 01 00 00 0f ac 02 00 00\n"
     "distribution-echo yes\n",
     4, 7, true},
};

class ClientApiMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tamsolib-client-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ / "root";
    std::ofstream description(base_ / "m.machine");
    description << "os-version 5.1\nroot " << root_.string()
                << "\n[card]\nslot 3\nvendor-id 0x7B5D\ndevice-id 0x6A11\n"
                   "subsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n";
    int n = 0;
    for (const Network& net : kNetworks) {
      description << "[peer]\nname ap" << n++ << "\nrole access-point\nssid " << net.ssid << "\nchannel "
                  << net.channel << "\naddress " << net.address << "\nsecurity " << net.security << "\n";
      if (*net.key) description << "key " << net.key << "\n";
      description << net.script;
    }
    description.close();
    const std::string report = (base_ / "report.txt").string();
    const std::string file = (base_ / "m.machine").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(TAMSO_HOST_PROGRAM), const_cast<char*>("run"), const_cast<char*>(file.c_str()),
                    const_cast<char*>("--for"), const_cast<char*>("240"), nullptr};
    ASSERT_EQ(posix_spawn(&host_, TAMSO_HOST_PROGRAM, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::smatch match;
    const std::regex address("station address ([0-9A-F:]{17})");
    // Up, or ended without starting; however long a busy machine takes.
    tamso_testing::WaitWhileRunning(host_, [&] {
      const std::string text = ReadFile(report);
      if (!std::regex_search(text, match, address) || !fs::exists(root_ / "sockets" / "ndis-requests")) return false;
      station_ = match[1];
      return true;
    });
    ASSERT_FALSE(station_.empty()) << ReadFile(report);
    win32::SetRegistryMachineRoot(root_.string());
    // The package's installer asks for the first-run hand-over: the first
    // OpenAPI takes the card from the system's wireless service, which
    // manages a new card on XP, and the library then scans and joins it.
    HKEY options = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Orvane\\OrvaneWireless", &options), ERROR_SUCCESS);
    RegSetValueExA(options, "IsFirstTime", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    RegCloseKey(options);
  }
  void TearDown() override {
    win32::SetRegistryDatabase("");
    StopHost();
    if (getenv("TAMSO_KEEP") == nullptr) fs::remove_all(base_);
  }
  void StopHost() {
    if (host_ <= 0) return;
    kill(host_, SIGTERM);
    waitpid(host_, nullptr, 0);
    host_ = -1;
  }
  // The capture of the air the machine keeps in its root.
  std::string Capture() { return fs::exists(root_ / "air.pcap") ? (root_ / "air.pcap").string() : std::string(); }

  fs::path base_, root_;
  pid_t host_ = -1;
  std::string station_;
};

TEST_F(ClientApiMachineTest, ProfilesOfEveryKindAreStoredListedFoundJoinedAndLeft) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  const std::string id = CardInterfaceId();
  ASSERT_FALSE(id.empty());
  const fs::path log = base_ / "library.log";
  Probe probe(root_, log);
  EXPECT_EQ(probe.Ask("open {00000000-0000-0000-0000-000000000000}"), "open 255") << "no card of that name";
  ASSERT_EQ(probe.Ask("open " + id), "open 1");

  // Stored, listed and read back byte for byte.
  std::vector<std::string> records;
  std::string names;
  for (const Network& net : kNetworks) {
    const std::string name = std::string("p-") + net.ssid;
    const std::string added = probe.Ask("add " + name + " " + net.ssid + " " + net.kind + " " +
                                        std::to_string(net.channel) + " " + (*net.key ? net.key : ""));
    ASSERT_EQ(added.rfind("add 1 ", 0), 0u) << added;
    records.push_back(added.substr(6));
    names += (names.empty() ? "" : ",") + name;
  }
  EXPECT_EQ(probe.Ask("list"), "list " + std::to_string(std::size(kNetworks)) + " " + names);
  for (size_t i = 0; i < std::size(kNetworks); ++i)
    EXPECT_EQ(probe.Ask(std::string("get p-") + kNetworks[i].ssid), "get " + records[i]) << kNetworks[i].ssid;

  // Every access point in the network list, with its classes. As the
  // utility refreshes its list: each FindNetworks starts a survey and
  // answers the networks the previous one found. The driver answers the
  // list with the elements once a WPA mode has been set, which the survey
  // sees to before any join: each network has its own classes already.
  auto refresh = [&] {
    probe.Ask("find");
    EXPECT_EQ(probe.Ask("until-idle up"), "idle yes");
    const std::string found = probe.Ask("find");
    EXPECT_EQ(probe.Ask("until-idle up"), "idle yes");
    EXPECT_EQ(found.rfind("find " + std::to_string(std::size(kNetworks)) + " ", 0), 0u) << found;
    return found;
  };
  auto listed = [](const std::string& found, const Network& net, int cipher, int auth) {
    const std::string entry = std::string(" ") + net.ssid + "/" + std::to_string(net.channel) + "/" + net.address +
                              "/" + std::to_string(cipher) + "/" + std::to_string(auth) + "/0";
    EXPECT_NE(found.find(entry), std::string::npos) << entry << " in " << found;
  };
  const std::string found = refresh();
  for (const Network& net : kNetworks) listed(found, net, net.cipher, net.auth);

  std::vector<const Network*> joined;
  for (const Network& net : kNetworks) {
    SCOPED_TRACE(net.ssid);
    ASSERT_EQ(probe.Ask(std::string("join p-") + net.ssid), "join 1");
    if (net.handshake) {
      // The pre-shared key's WPA mode keeps the elements in the list.
      const std::string withElements = refresh();
      listed(withElements, net, net.cipher, net.auth);
    }
    const std::string info = probe.Ask("until-connected up");
    ASSERT_EQ(info.rfind(std::string("info 1 ") + net.ssid + "/" + std::to_string(net.channel) + "/" + net.address +
                             "/",
                         0),
              0u)
        << info;
    // The signal: the driver's strength negated, a positive number.
    EXPECT_GT(std::stoi(info.substr(info.rfind('/') + 1)), 0) << info;
    joined.push_back(&net);
    EXPECT_EQ(probe.Ask("leave"), "leave 1");
    const std::string left = probe.Ask("until-disconnected up");
    EXPECT_EQ(left.rfind("info -1 ", 0), 0u) << left;
  }
  const auto [ring, events] = EventRing(probe.Ask("events"));
  EXPECT_GT(events, 0u) << "the driver's event ring holds the joins";
  EXPECT_EQ(probe.Ask("close"), "close 2");
  StopHost();

  // On the air: for each join the card's association request with the
  // access point's SSID and the access point's success; for each leave
  // the card's disassociation to it.
  const std::string capture = Capture();
  ASSERT_FALSE(capture.empty()) << ReadFile(base_ / "report.txt");
  const std::string card = Lower(station_);
  for (const Network* net : joined) {
    SCOPED_TRACE(net->ssid);
    const std::string ap = Lower(net->address);
    const auto requests = TsharkFields(capture, {"wlan.ssid"},
                                       "wlan.fc.type_subtype == 0 && wlan.sa == " + card + " && wlan.da == " + ap);
    ASSERT_FALSE(requests.empty()) << "no association request";
    // tshark gives the SSID's bytes in hexadecimal.
    std::string ssidHex;
    for (const char* c = net->ssid; *c; ++c) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*c));
      ssidHex += digits;
    }
    EXPECT_EQ(requests.front()[0], ssidHex);
    const auto responses = TsharkFields(capture, {"wlan.fixed.status_code"},
                                        "wlan.fc.type_subtype == 1 && wlan.sa == " + ap + " && wlan.da == " + card);
    ASSERT_FALSE(responses.empty()) << "no association response";
    EXPECT_EQ(responses.back()[0], "0x0000");
    const auto leaving = TsharkFields(capture, {"wlan.fixed.reason_code"},
                                      "wlan.fc.type_subtype == 10 && wlan.sa == " + card + " && wlan.da == " + ap);
    EXPECT_FALSE(leaving.empty()) << "no disassociation";
  }
  EXPECT_EQ(joined.size(), std::size(kNetworks));

  // No key in the clear: not the WEP keys (nor their bytes), the pass
  // phrases or the keys they hash to, in the library's log, the driver's
  // event ring, the host's report or the machine's files (its registry,
  // with the profile store and the driver's parameters, among them).
  std::vector<std::string> secrets;
  for (const Network& net : kNetworks) {
    if (!*net.key) continue;
    secrets.push_back(net.key);
    secrets.push_back(net.handshake ? PairwiseMasterKey(net.key, net.ssid) : KeyBytes(net.key));
  }
  ExpectNoSecretIn(secrets, PlacesUnder(root_,
                                        {{"library log", FileBytes(log)},
                                         {"event ring", ring},
                                         {"host report", FileBytes(base_ / "report.txt")}},
                                        capture));
}

TEST_F(ClientApiMachineTest, PreSharedKeyProfilesJoinThroughTheHandshake) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  const std::string id = CardInterfaceId();
  ASSERT_FALSE(id.empty());
  const fs::path log = base_ / "library.log";
  Probe probe(root_, log);
  ASSERT_EQ(probe.Ask("open " + id), "open 1");
  const Network* psk[] = {&kNetworks[3], &kNetworks[4]};
  for (const Network* net : psk) {
    const std::string added = probe.Ask(std::string("add p-") + net->ssid + " " + net->ssid + " " + net->kind + " " +
                                        std::to_string(net->channel) + " " + net->key);
    ASSERT_EQ(added.rfind("add 1 ", 0), 0u) << added;
  }
  // The same network with a pass phrase that is not its own.
  const std::string wrongKey = "not the right one";
  ASSERT_EQ(probe.Ask("add p-wrong tamso-wpa2 wpa2-psk 9 " + wrongKey).rfind("add 1 ", 0), 0u);
  probe.Ask("find");
  ASSERT_EQ(probe.Ask("until-idle up"), "idle yes");
  ASSERT_EQ(probe.Ask("find").rfind("find " + std::to_string(std::size(kNetworks)) + " ", 0), 0u);

  size_t authenticated = 0;
  for (const Network* net : psk) {
    SCOPED_TRACE(net->ssid);
    ASSERT_EQ(probe.Ask(std::string("join p-") + net->ssid), "join 1");
    const std::string info = probe.Ask("until-connected up");
    EXPECT_EQ(info.rfind(std::string("info 1 ") + net->ssid + "/" + std::to_string(net->channel) + "/" +
                             net->address + "/",
                         0),
              0u)
        << info;
    // The handshakes end (for WPA the group key's comes after the 4-way
    // one): the library hears the port authenticated.
    // (An event's line tells the port's status when it is delivered, so
    // lines are counted at least.)
    const size_t before = authenticated;
    tamso_testing::WaitWhileRunning(host_, [&] {
      authenticated = Count(FileBytes(log), "status: AUTHENTICATED");
      return authenticated > before;
    });
    EXPECT_GT(authenticated, before) << FileBytes(log);
    // Data both ways, under the keys of the handshake: the card's frame to
    // the wired host and the wired host's answer.
    const std::string echoed = probe.Ask("echo 3 " + station_ + " up");
    EXPECT_EQ(echoed.rfind("echo yes ", 0), 0u) << echoed << "\n" << FileBytes(log);
    EXPECT_EQ(probe.Ask("leave"), "leave 1");
    EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);
  }

  // The wrong pass phrase: the access point's MIC check fails, the
  // handshake fails, and the link does not stay up.
  const size_t authenticatedBefore = Count(FileBytes(log), "status: AUTHENTICATED");
  const size_t failedBefore = Count(FileBytes(log), "status: FAILED");
  ASSERT_EQ(probe.Ask("join p-wrong"), "join 1");
  // Until the library hears the port failed, however long that takes.
  tamso_testing::WaitWhileRunning(host_, [&] { return Count(FileBytes(log), "status: FAILED") > failedBefore; });
  EXPECT_EQ(probe.Ask("until-disconnected up").rfind("info -1 ", 0), 0u);
  EXPECT_EQ(probe.Ask("echo 3 " + station_ + " 2"), "echo no");
  const auto [ring, events] = EventRing(probe.Ask("events"));
  EXPECT_GT(events, 0u) << "the driver's event ring holds the joins";
  EXPECT_EQ(probe.Ask("close"), "close 2");
  StopHost();

  // The library's own account: each good link authenticated, the wrong
  // pass phrase's failed.
  const std::string said = FileBytes(log);
  EXPECT_EQ(Count(said, "status: AUTHENTICATED"), authenticatedBefore) << "the wrong pass phrase authenticated\n"
                                                                        << said;
  EXPECT_GE(Count(said, "status: FAILED"), 1u) << said;

  // tshark, given only each pass phrase and SSID, decrypts the data frames
  // of the capture from the handshake it saw: the card's frame to the
  // wired host and the answer, both protected on the air.
  const std::string capture = Capture();
  ASSERT_FALSE(capture.empty());
  const std::string card = Lower(station_);
  for (const Network* net : psk) {
    SCOPED_TRACE(net->ssid);
    const std::vector<std::string> prefs = {
        "wlan.enable_decryption:TRUE",
        std::string("uat:80211_keys:\"wpa-pwd\",\"") + net->key + ":" + net->ssid + "\""};
    const std::string ap = Lower(net->address);
    // The 4-way handshake on the air, each of its messages as tshark reads it.
    std::set<std::string> messages;
    for (const auto& row : TsharkFields(capture, {"wlan_rsna_eapol.keydes.msgnr"}, "eapol && wlan.bssid == " + ap))
      messages.insert(row[0]);
    EXPECT_EQ(messages, (std::set<std::string>{"1", "2", "3", "4"}));
    const auto out = TsharkFields(capture, {"wlan.fc.protected", "data.data"},
                                  "llc.type == 0x88b5 && wlan.sa == " + card + " && wlan.bssid == " + ap, prefs);
    const auto back = TsharkFields(capture, {"wlan.fc.protected", "data.data"},
                                   "llc.type == 0x88b5 && wlan.da == " + card + " && wlan.bssid == " + ap, prefs);
    ASSERT_FALSE(out.empty()) << "no decrypted frame from the card";
    ASSERT_FALSE(back.empty()) << "no decrypted frame to the card";
    const std::string payload = HexOf("tamso echo ");
    for (const auto* rows : {&out, &back}) {
      EXPECT_EQ(rows->front()[0], "1") << "protected on the air";
      EXPECT_EQ(rows->front()[1].rfind(payload, 0), 0u) << rows->front()[1];
    }
    // Without the pass phrase the same frames stay closed.
    EXPECT_TRUE(TsharkFields(capture, {"data.data"}, "llc.type == 0x88b5 && wlan.bssid == " + ap).empty());
  }

  // Nothing secret in the clear: not the pass phrases nor the keys they
  // hash to, in the library's log, the driver's event ring, the host's
  // report or the machine's files (its registry among them).
  std::vector<std::string> secrets = {wrongKey, PairwiseMasterKey(wrongKey, "tamso-wpa2")};
  for (const Network* net : psk) {
    secrets.push_back(net->key);
    secrets.push_back(PairwiseMasterKey(net->key, net->ssid));
  }
  ExpectNoSecretIn(secrets, PlacesUnder(root_,
                                        {{"library log", said},
                                         {"event ring", ring},
                                         {"host report", FileBytes(base_ / "report.txt")}},
                                        capture));
}

}  // namespace

namespace {

// The driver's frame counters, read through the library after data went
// both ways over the open access point, against what tshark counts in the
// capture of the air: every frame the card sent, once each (retry bit
// clear) as sent or failed, its retransmissions (retry bit set), and the
// data frames the access point sent to it. The counters are read between
// the card's last data frame and its last disassociation (the leave comes
// after the read; the join may first leave a network the card joined by
// itself); a frame the card sends on its own in that window (the host
// runs on real time) is on the air before or after the read, so the sent
// counts lie between the two marks and equal both when the window is quiet.
TEST_F(ClientApiMachineTest, TheFrameCountersAreTheFramesOnTheAir) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  Probe probe(root_);
  const std::string id = CardInterfaceId();
  ASSERT_EQ(probe.Ask("open " + id), "open 1");
  ASSERT_EQ(probe.Ask("add p-echo tamso-open open 1").rfind("add 1 ", 0), 0u);
  probe.Ask("find");
  ASSERT_EQ(probe.Ask("until-idle up"), "idle yes");
  ASSERT_EQ(probe.Ask("join p-echo"), "join 1");
  ASSERT_EQ(probe.Ask("until-connected up").rfind("info 1 ", 0), 0u);
  const int kEchoes = 4;
  for (int i = 0; i < kEchoes; ++i) EXPECT_EQ(probe.Ask("echo 3 " + station_ + " up").rfind("echo yes ", 0), 0u);
  const std::string stats = probe.Ask("stats");
  EXPECT_EQ(probe.Ask("leave"), "leave 1");
  EXPECT_EQ(probe.Ask("close"), "close 2");
  StopHost();

  std::istringstream in(stats);
  std::string word;
  in >> word;
  ASSERT_EQ(word, "stats");
  uint64_t values[14] = {};
  for (uint64_t& v : values) ASSERT_TRUE(in >> v) << stats;
  const std::string capture = Capture();
  ASSERT_FALSE(capture.empty());
  const std::string card = Lower(station_);
  const auto leave = TsharkFields(capture, {"frame.number"}, "wlan.fc.type_subtype == 0x000a && wlan.ta == " + card);
  ASSERT_FALSE(leave.empty()) << "no disassociation";
  const std::string before = " && frame.number < " + leave.back()[0];
  const auto lastData = TsharkFields(capture, {"frame.number"}, "wlan.fc.type == 2 && wlan.ta == " + card + before);
  ASSERT_FALSE(lastData.empty()) << "the card sent no data";
  const std::string upToData = " && frame.number <= " + lastData.back()[0];
  const auto count = [&](const char* retry, const std::string& until) {
    return TsharkFields(capture, {"frame.number"}, std::string("wlan.fc.retry == ") + retry + " && wlan.ta == " + card + until)
        .size();
  };
  const auto data = TsharkFields(capture, {"frame.number"},
                                 "wlan.fc.type_subtype == 0x0020 && wlan.fc.retry == 0 && wlan.da == " + card + before);
  EXPECT_GE(data.size(), size_t(kEchoes));
  // A frame the card sent on its own before the join may have failed:
  // the sent and failed counts together are every first transmission.
  EXPECT_GE(values[0] + values[1], count("0", upToData)) << "frames sent, " << stats;
  EXPECT_LE(values[0] + values[1], count("0", before)) << "frames sent, " << stats;
  EXPECT_GE(values[2], count("1", upToData)) << "retransmissions, " << stats;
  EXPECT_LE(values[2], count("1", before)) << "retransmissions, " << stats;
  EXPECT_EQ(values[5], data.size()) << "frames received, " << stats;
  EXPECT_EQ(values[6], data.size()) << "data frames received, " << stats;
  EXPECT_LE(values[1], count("1", before)) << "a failed frame was retransmitted before it failed, " << stats;
}

}  // namespace
