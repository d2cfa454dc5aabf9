// The clean-up tools against a machine that `tamsohost run` runs in a
// process of its own: devrescan, a third process, stops the brand cards in
// the host and they come back started as new instances while the other
// card and a stale instance stay; SetupAPI removal and re-enumeration from
// the test's process go through the host's request socket; device requests
// that lie or name a device the machine does not have are refused; at
// SIGTERM the host marks its instances stopped.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "hostlink/oid_client.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/kernel/ndis/ndis_status.h"
#include "platform/win32/setupapi/cfgmgr.h"
#include "platform/win32/setupapi/device_tree.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setupapi/setupapi_devices.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

// Slots 2 and 4 hold brand cards, slot 6 a card with the chip's default ids.
constexpr const char* kDescription =
    "[card]\nslot 2\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n"
    "[card]\nslot 4\nvendor-id 0x7B5D\ndevice-id 0x6A11\nsubsystem-vendor-id 0x7B5D\nsubsystem-id 0x6A11\n"
    "[card]\nslot 6\n";
constexpr const char* kStaleId = "PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20\\9&F8";

// A child process with its standard output (and error) in a pipe.
class Child {
 public:
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool Start(const std::vector<std::string>& words, const std::map<std::string, std::string>& env = {}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      std::vector<std::string> copy = words;
      std::vector<char*> argv;
      for (std::string& w : copy) argv.push_back(w.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    return true;
  }
  // Reads until the output holds `text` or the process ends (its output
  // closes), however long a busy machine takes; never for a fixed time.
  bool ReadUntil(const std::string& text) {
    while (output_.find(text) == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, -1) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Waits for the exit, after the end of its output; the exit status, -1
  // when a signal ended it.
  int Wait() {
    ReadUntil("\x01 never printed");
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Signal(int signal) { kill(pid_, signal); }
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

class HostedMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tamso-hosted-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ / "root";
    std::ofstream(base_ / "m.machine") << "root " << root_.string() << "\n" << kDescription;
    win32::SetRegistryMachineRoot(root_.string());
    // What an earlier installation left: an instance of a brand card in a
    // slot this machine does not have.
    win32::DeviceInstance stale;
    stale.instanceId = kStaleId;
    stale.hardwareIds = {"PCI\\VEN_7B5D&DEV_6A11&SUBSYS_6A117B5D&REV_20"};
    stale.classGuid = win32::kNetClassGuid;
    stale.className = "Net";
    stale.driver = std::string(win32::kNetClassGuid) + "\\0007";
    stale.present = true;
    ASSERT_TRUE(win32::WriteDeviceInstance(stale));

    ASSERT_TRUE(host_.Start({TAMSO_HOST_PROGRAM, "run", (base_ / "m.machine").string()}));
    ASSERT_TRUE(host_.ReadUntil("until interrupted\n")) << host_.Output();
    for (unsigned slot : {2u, 4u, 6u}) addresses_[slot] = Address(slot);
  }
  void TearDown() override {
    win32::SetRegistryDatabase("");
    fs::remove_all(base_);
  }

  // The station address a card answers; empty when no card is up there.
  std::vector<uint8_t> Address(unsigned slot) {
    hostlink::OidClient client;
    std::string error;
    EXPECT_TRUE(client.Connect(root_, error)) << error;
    const hostlink::OidReply r = client.Query(slot, OID_802_3_CURRENT_ADDRESS, 6);
    EXPECT_TRUE(r.sent) << r.error;
    if (r.result != hostlink::kOidRequestDone) return {};
    EXPECT_EQ(r.status, NDIS_STATUS_SUCCESS);
    return r.data;
  }

  // The present instances of the tree whose first hardware id names the vendor.
  static std::vector<win32::DeviceInstance> Present(const std::string& vendor) {
    std::vector<win32::DeviceInstance> found;
    for (const std::string& id : win32::DeviceInstanceIds()) {
      const std::optional<win32::DeviceInstance> d = win32::ReadDeviceInstance(id);
      if (d && d->present && !d->hardwareIds.empty() && d->hardwareIds[0].find(vendor) != std::string::npos)
        found.push_back(*d);
    }
    return found;
  }
  static bool Started(const win32::DeviceInstance& d) {
    return (d.statusFlags & (DN_DRIVER_LOADED | DN_STARTED)) == (DN_DRIVER_LOADED | DN_STARTED);
  }

  fs::path base_;
  fs::path root_;
  Child host_;
  std::map<unsigned, std::vector<uint8_t>> addresses_;
};

TEST_F(HostedMachineTest, DevrescanInItsOwnProcessRestartsTheBrandCardsInTheHost) {
  for (const auto& [slot, address] : addresses_) ASSERT_EQ(address.size(), 6u) << "slot " << slot;
  const std::vector<win32::DeviceInstance> brandBefore = Present("VEN_7B5D&DEV_6A11");
  const std::vector<win32::DeviceInstance> otherBefore = Present("VEN_7A5C&DEV_6A01");
  ASSERT_EQ(brandBefore.size(), 2u) << "the stale instance is a phantom now";
  ASSERT_EQ(otherBefore.size(), 1u);

  Child devrescan;
  ASSERT_TRUE(devrescan.Start({TAMSO_DEVRESCAN_PROGRAM},
                              {{"TAMSO_MACHINE_ROOT", root_.string()}, {"QT_QPA_PLATFORM", "offscreen"}}));
  EXPECT_EQ(devrescan.Wait(), 0) << devrescan.Output();

  // The host stopped both brand cards and started them again; the other
  // card was not touched.
  ASSERT_TRUE(host_.ReadUntil("card in slot 4 started again")) << host_.Output();
  const std::string& out = host_.Output();
  for (const char* line : {"card in slot 2 stopped", "card in slot 4 stopped"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("card in slot 6 stopped"), std::string::npos) << out;
  for (unsigned slot : {2u, 4u, 6u}) EXPECT_EQ(Address(slot), addresses_[slot]) << "slot " << slot;

  // New instances of the brand cards, started; the others as they were.
  const std::vector<win32::DeviceInstance> brandAfter = Present("VEN_7B5D&DEV_6A11");
  ASSERT_EQ(brandAfter.size(), 2u);
  for (const win32::DeviceInstance& d : brandAfter) {
    EXPECT_TRUE(Started(d)) << d.instanceId;
    for (const win32::DeviceInstance& old : brandBefore) EXPECT_NE(d.instanceId, old.instanceId);
  }
  const std::vector<win32::DeviceInstance> otherAfter = Present("VEN_7A5C&DEV_6A01");
  ASSERT_EQ(otherAfter.size(), 1u);
  EXPECT_EQ(otherAfter[0].instanceId, otherBefore[0].instanceId);
  EXPECT_TRUE(Started(otherAfter[0]));
  const std::optional<win32::DeviceInstance> stale = win32::ReadDeviceInstance(kStaleId);
  ASSERT_TRUE(stale) << "a phantom is not devrescan's";
  EXPECT_FALSE(stale->present);

  // The end of the run marks every instance of the machine stopped.
  host_.Signal(SIGTERM);
  EXPECT_EQ(host_.Wait(), 0) << host_.Output();
  EXPECT_NE(host_.Output().find("\nstopped\n"), std::string::npos) << host_.Output();
  for (const auto& list : {brandAfter, otherAfter}) {
    for (const win32::DeviceInstance& d : list) {
      const std::optional<win32::DeviceInstance> now = win32::ReadDeviceInstance(d.instanceId);
      ASSERT_TRUE(now) << d.instanceId;
      EXPECT_TRUE(now->present) << d.instanceId;
      EXPECT_EQ(now->statusFlags & (DN_DRIVER_LOADED | DN_STARTED), 0u) << d.instanceId;
    }
  }
}

TEST_F(HostedMachineTest, RemovalAndReenumerationFromAnotherProcessGoThroughTheHost) {
  // The instance of the card in slot 2 ("...\<generation>&10": device 2,
  // function 0), removed through the class installer in this process.
  HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  bool removed = false;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    char id[256] = {};
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof id, nullptr));
    const std::string text = id;
    if (text.find("VEN_7B5D") == std::string::npos || text.substr(text.size() - 3) != "&10") continue;
    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, set, &device)) << GetLastError();
    removed = true;
  }
  SetupDiDestroyDeviceInfoList(set);
  ASSERT_TRUE(removed);
  ASSERT_TRUE(host_.ReadUntil("card in slot 2 stopped")) << host_.Output();
  EXPECT_TRUE(Address(2).empty()) << "the driver no longer runs the card";
  EXPECT_EQ(Address(4), addresses_[4]);
  EXPECT_EQ(Address(6), addresses_[6]);

  // Device requests that lie or name what the machine does not have are
  // refused and stop nothing.
  const hostlink::OidRequestRecord stop{hostlink::kOidRequestMagic, hostlink::kOidRequestVersion,
                                       hostlink::kDeviceRequestStop, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::string liveId = Present("VEN_7B5D&DEV_6A11").at(0).instanceId;
  struct Case {
    const char* why;
    hostlink::OidRequestRecord record;
    std::string data;
    uint32_t result;
  };
  auto with = [&](uint32_t kind, uint32_t buffer, uint32_t data) {
    hostlink::OidRequestRecord r = stop;
    r.Kind = kind;
    r.BufferLength = buffer;
    r.DataLength = data;
    return r;
  };
  const std::string longId(hostlink::kDeviceIdMax + 1, 'A');
  const std::string withControl = liveId.substr(0, 10) + '\x01' + liveId.substr(11);
  const std::string withNul = liveId + std::string(1, '\0');
  auto whole = [&](const std::string& s) {
    return with(hostlink::kDeviceRequestStop, static_cast<uint32_t>(s.size()), static_cast<uint32_t>(s.size()));
  };
  const Case cases[] = {
      {"no id", whole(""), "", hostlink::kOidRequestMalformed},
      {"an id shorter than its buffer", with(hostlink::kDeviceRequestStop, 80, 20), liveId.substr(0, 20),
       hostlink::kOidRequestMalformed},
      {"an id beyond the longest", whole(longId), longId, hostlink::kOidRequestMalformed},
      {"a control character in the id", whole(withControl), withControl, hostlink::kOidRequestMalformed},
      {"a NUL after the id", whole(withNul), withNul, hostlink::kOidRequestMalformed},
      {"a re-enumeration with data", with(hostlink::kDeviceRequestReenumerate, 4, 4), "abcd",
       hostlink::kOidRequestMalformed},
      {"a phantom of an earlier run", whole(kStaleId), kStaleId, hostlink::kOidRequestNoSuchCard},
      {"a device of another bus", whole("ROOT\\LEGACY_TAMSONIC\\0000"), "ROOT\\LEGACY_TAMSONIC\\0000",
       hostlink::kOidRequestNoSuchCard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    hostlink::OidClient client;
    std::string error;
    ASSERT_TRUE(client.Connect(root_, error)) << error;
    const hostlink::OidReply r = client.Send(c.record, {c.data.begin(), c.data.end()});
    ASSERT_TRUE(r.sent) << r.error;
    EXPECT_EQ(r.result, c.result);
  }
  EXPECT_EQ(Address(4), addresses_[4]);
  EXPECT_EQ(Address(6), addresses_[6]);

  // Re-enumeration from this process brings the card back through the host.
  DEVINST root = 0;
  ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
  ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
  EXPECT_EQ(Address(2), addresses_[2]);
  EXPECT_NE(host_.Output().find("card in slot 2 stopped"), std::string::npos);
  ASSERT_TRUE(host_.ReadUntil("card in slot 2 started again")) << host_.Output();
  EXPECT_EQ(Present("VEN_7B5D&DEV_6A11").size(), 2u);
  host_.Signal(SIGTERM);
  EXPECT_EQ(host_.Wait(), 0) << host_.Output();
}

// `tamsohost scan` in a process of its own against a machine with two
// scripted access points that `tamsohost run` runs: the scan request
// through the host's socket, and the networks printed as their
// descriptions give them.
constexpr const char* kScanDescription =
    "[card]\nslot 3\n"
    "[peer]\nname home\nrole access-point\nssid Home Net\nchannel 1\naddress 02:00:00:00:40:01\n"
    "[peer]\nname office\nrole access-point\nssid office\nchannel 11\naddress 02:00:00:00:40:02\n"
    "capability 0x0011\nrsn-element 01 00 00 0f ac 04 01 00 00 0f ac 04 01 00 00 0f ac 02 00 00\n";

class HostedScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tamso-hosted-scan-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    description_ = (base_ / "m.machine").string();
    std::ofstream(description_) << "root " << (base_ / "root").string() << "\n" << kScanDescription;
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  std::string description_;
};

TEST_F(HostedScanTest, ScanPrintsEveryAccessPointOfTheRunningMachine) {
  Child host;
  ASSERT_TRUE(host.Start({TAMSO_HOST_PROGRAM, "run", description_}));
  ASSERT_TRUE(host.ReadUntil("until interrupted\n")) << host.Output();

  Child scan;
  ASSERT_TRUE(scan.Start({TAMSO_HOST_PROGRAM, "scan", description_}));
  ASSERT_EQ(scan.Wait(), 0) << scan.Output();
  const std::string& out = scan.Output();
  EXPECT_NE(out.find("slot 3: 2 networks\n"), std::string::npos) << out;
  // BSSID, channel, signal, security, SSID; the list is in the short
  // format, where a protected network shows as "privacy".
  const std::regex home("02:00:00:00:40:01 +1 +-[0-9]+ dBm +open +Home Net\n");
  const std::regex office("02:00:00:00:40:02 +11 +-[0-9]+ dBm +privacy +office\n");
  EXPECT_TRUE(std::regex_search(out, home)) << out;
  EXPECT_TRUE(std::regex_search(out, office)) << out;

  // No machine in the slot asked for: a clear error, exit 1.
  Child wrongSlot;
  ASSERT_TRUE(wrongSlot.Start({TAMSO_HOST_PROGRAM, "scan", description_, "--slot", "9"}));
  EXPECT_EQ(wrongSlot.Wait(), 1) << wrongSlot.Output();
  EXPECT_NE(wrongSlot.Output().find("no card is up"), std::string::npos) << wrongSlot.Output();

  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(), 0) << host.Output();
}

}  // namespace
}  // namespace tools_test
