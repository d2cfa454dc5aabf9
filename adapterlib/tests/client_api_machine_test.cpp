// The client API on a running machine, called as the utility calls it: a
// program of its own (client_api_probe) beside `tamsohost run`, whose
// machine has a brand card and scripted access points, open, WEP-40 and
// WEP-104 (and WPA-PSK/TKIP, WPA2-PSK/CCMP). OpenAPI finds the card; a
// profile of each kind is stored, listed and read back byte for byte;
// FindNetworks lists the access points with their classes; each profile
// is joined and GetCurrentConnectionInfo describes the connection;
// LeaveNetwork disconnects. tshark judges the capture of the air: the
// card's association request to each access point it joined, the
// access point's success, and the card's disassociation when it left.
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
#include <sstream>
#include <string>
#include <thread>

#include "machine/air/testing/tshark_judge.h"
#include "platform/win32/device_tree.h"
#include "platform/win32/registry.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using machine::air::testing::TsharkAvailable;
using machine::air::testing::TsharkFields;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One client_api_probe process, driven line by line.
class Probe {
 public:
  explicit Probe(const fs::path& root) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    const std::string rootVariable = "TAMSO_MACHINE_ROOT=" + root.string();
    char* argv[] = {const_cast<char*>(TAMSO_CLIENT_API_PROBE), nullptr};
    char* envp[] = {const_cast<char*>(rootVariable.c_str()), nullptr};
    if (posix_spawn(&pid_, TAMSO_CLIENT_API_PROBE, &actions, nullptr, argv, envp) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
  }
  ~Probe() {
    if (in_) {
      std::fputs("exit\n", in_);
      std::fclose(in_);
    }
    if (out_) std::fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  std::string Ask(const std::string& command) {
    if (!in_ || !out_) return "no probe";
    std::fprintf(in_, "%s\n", command.c_str());
    std::fflush(in_);
    std::string answer;
    char chunk[8192];
    while (std::fgets(chunk, sizeof chunk, out_)) {
      answer += chunk;
      if (!answer.empty() && answer.back() == '\n') break;
    }
    if (answer.empty()) return "probe ended";
    answer.pop_back();
    return answer;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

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
    {"open", "tamso-open", 1, "02:00:00:00:50:01", "open", "", "", 0, 0, false},
    {"wep", "tamso-wep40", 6, "02:00:00:00:50:02", "wep", "0A1B2C3D4E", "", 1, 1, false},
    {"wep", "tamso-wep104", 11, "02:00:00:00:50:03", "wep", "00112233445566778899AABBCC", "", 1, 1, false},
    // Privacy, and the WPA element of TKIP with a pre-shared key.
    {"wpa-psk", "tamso-wpa", 3, "02:00:00:00:50:04", "wpa-psk", "correct horse battery",
     "capability 0x0011\nwpa-element 00 50 f2 01 01 00 00 50 f2 02 01 00 00 50 f2 02 01 00 00 50 f2 02\n", 2, 4,
     true},
    // Privacy, and the RSN element of CCMP with a pre-shared key.
    {"wpa2-psk", "tamso-wpa2", 9, "02:00:00:00:50:05", "wpa2-psk", "staple battery horse",
     "capability 0x0011\nrsn-element 01 00 00 0f ac 04 01 00 00 0f ac 04 01 00 00 0f ac 02 00 00\n", 4, 7, true},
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
    for (int i = 0; i < 600; ++i) {
      const std::string text = ReadFile(report);
      if (std::regex_search(text, match, address) && fs::exists(root_ / "sockets" / "ndis-requests")) {
        station_ = match[1];
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(station_.empty()) << ReadFile(report);
    win32::SetRegistryMachineRoot(root_.string());
  }
  void TearDown() override {
    win32::SetRegistryDatabase("");
    StopHost();
    fs::remove_all(base_);
  }
  void StopHost() {
    if (host_ <= 0) return;
    kill(host_, SIGTERM);
    waitpid(host_, nullptr, 0);
    host_ = -1;
  }
  // The capture of the air the machine keeps in its root.
  std::string Capture() { return fs::exists(root_ / "air.pcap") ? (root_ / "air.pcap").string() : std::string(); }
  std::string CardInterfaceId() {
    for (const std::string& id : win32::DeviceInstanceIds()) {
      auto device = win32::ReadDeviceInstance(id);
      if (!device || !device->present) continue;
      HKEY key = nullptr;
      const std::string path = std::string(win32::kClassRootKey) + "\\" + device->driver;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
      char text[64] = {};
      DWORD size = sizeof text - 1;
      RegQueryValueExA(key, "NetCfgInstanceId", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
      RegCloseKey(key);
      return text;
    }
    return {};
  }

  fs::path base_, root_;
  pid_t host_ = -1;
  std::string station_;
};

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(ClientApiMachineTest, ProfilesOfEveryKindAreStoredListedFoundJoinedAndLeft) {
  if (!TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
  const std::string id = CardInterfaceId();
  ASSERT_FALSE(id.empty());
  Probe probe(root_);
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
  // answers the networks the previous one found. Until a WPA mode has been
  // set the driver answers the short list without elements, where a
  // network with privacy is WEP's (1, 1).
  auto refresh = [&] {
    probe.Ask("find");
    EXPECT_EQ(probe.Ask("until-idle 30"), "idle yes");
    const std::string found = probe.Ask("find");
    EXPECT_EQ(probe.Ask("until-idle 30"), "idle yes");
    EXPECT_EQ(found.rfind("find " + std::to_string(std::size(kNetworks)) + " ", 0), 0u) << found;
    return found;
  };
  auto listed = [](const std::string& found, const Network& net, int cipher, int auth) {
    const std::string entry = std::string(" ") + net.ssid + "/" + std::to_string(net.channel) + "/" + net.address +
                              "/" + std::to_string(cipher) + "/" + std::to_string(auth) + "/0";
    EXPECT_NE(found.find(entry), std::string::npos) << entry << " in " << found;
  };
  const std::string found = refresh();
  for (const Network& net : kNetworks) listed(found, net, net.handshake ? 1 : net.cipher, net.handshake ? 1 : net.auth);

  std::vector<const Network*> joined;
  for (const Network& net : kNetworks) {
    SCOPED_TRACE(net.ssid);
    ASSERT_EQ(probe.Ask(std::string("join p-") + net.ssid), "join 1");
    if (net.handshake) {
      // The pre-shared key's WPA mode: the driver answers the list with
      // the elements, and the network has its own classes. The SDK
      // stand-in runs no 4-way handshake yet, so the link is not judged.
      const std::string withElements = refresh();
      listed(withElements, net, net.cipher, net.auth);
      EXPECT_EQ(probe.Ask("leave"), "leave 1");
      continue;
    }
    const std::string info = probe.Ask("until-connected 30");
    ASSERT_EQ(info.rfind(std::string("info 1 ") + net.ssid + "/" + std::to_string(net.channel) + "/" + net.address +
                             "/",
                         0),
              0u)
        << info;
    // The signal: the driver's strength negated, a positive number.
    EXPECT_GT(std::stoi(info.substr(info.rfind('/') + 1)), 0) << info;
    joined.push_back(&net);
    EXPECT_EQ(probe.Ask("leave"), "leave 1");
    const std::string left = probe.Ask("until-disconnected 10");
    EXPECT_EQ(left.rfind("info -1 ", 0), 0u) << left;
  }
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
  EXPECT_EQ(joined.size(), 3u);
}

TEST_F(ClientApiMachineTest, PreSharedKeyProfilesJoinThroughTheHandshake) {
  GTEST_SKIP() << "the SDK stand-in runs no WPA 4-way or group-key handshake yet: a WPA-PSK or WPA2-PSK "
                  "join associates but installs no keys";
}

}  // namespace
