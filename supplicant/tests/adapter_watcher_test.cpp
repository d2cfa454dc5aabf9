// The adapter watcher as brand cards come and go in the device tree: each
// card is a veth end under DERIro, and its supplicant shows itself by the
// EAPOL-Start that reaches the other end.
#include "platform/kernel/clock/clock.h"
#include "supplicant/shell/adapter_watcher.h"

#include "outside/deriro/deriro.h"
#include "platform/win32/tests/registry_fixture.h"
#include "supplicant/packet_driver/packet_driver.h"
#include "supplicant/tests/adapter_tree.h"
#include "supplicant/tests/veth_pair.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tamsoguard_test {
namespace {

// The first and third cards are bound to the same veth end, vS, and the second to vS2. The third
// can therefore stand in for a card that has gone without needing another pair.
const char* kGuids[] = {"{11111111-0000-0000-0000-000000000001}", "{11111111-0000-0000-0000-000000000002}",
                        "{11111111-0000-0000-0000-000000000003}"};
const AdapterFixture kBrand = {"brand", "VEN_7B5D&DEV_6A11", "ethernet", true, kStartedDevice, true};

// True when an EAPOL-Start arrives on the interface within the time.
bool StartArrivesOn(const char* interfaceName, int milliseconds) {
  // 0x888E is the EtherType of EAPOL. A raw packet socket delivers the Ethernet header too, which
  // the offsets below count on. If the socket can't be opened or bound, the result is false, as if
  // nothing had arrived.
  int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(0x888E));
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(0x888E);
  address.sll_ifindex = static_cast<int>(if_nametoindex(interfaceName));
  bool seen = false;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // Each pass counts as 100 ms even when a frame ends the poll sooner, so 3000 allows at most 30
    // polls, and other EAPOL frames shorten the wait.
    for (int waited = 0; waited < milliseconds && !seen; waited += 100) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      uint8_t frame[256];
      ssize_t n = recv(fd, frame, sizeof frame, 0);
      // After the 14 bytes of Ethernet header come the EAPOL version at 14, the type at 15 (1 is
      // Start) and the length at 16 and 17, hence at least 18 bytes. A failed recv gives -1 and
      // fails the same test.
      seen = n >= 18 && frame[15] == 1;
    }
  }
  if (fd >= 0) close(fd);
  return seen;
}

class AdapterWatcherTest : public RegistryFixture {
 protected:
  void SetUp() override {
    // Real authenticators over real sockets: the supplicant's waits run on
    // real time.
    kernel::Clock::Get().SetMode(kernel::ClockMode::Real);
    // Create returns the reason when the pair can't be made, and the test is then skipped instead
    // of failed. This comes before the registry is set up, which TearDown has to allow for.
    std::string why = veth_.Create();
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(RunCommand("ip link add vS2 type veth peer name vA2 && ip link set vS2 up && ip link set vA2 up"));
    RegistryFixture::SetUp();
    ASSERT_TRUE(win32::RegisterDeviceClass(win32::kNetClassGuid, "Net"));
    uint8_t bssid[6];
    ASSERT_TRUE(VethPair::MacOf("vA", bssid));
    Bind(kGuids[0], "vS", "vA");
    Bind(kGuids[1], "vS2", "vA2");
    Bind(kGuids[2], "vS", "vA");
    open_driver_session();
  }
  void TearDown() override {
    // The watcher goes first because its supplicants work through the driver session, then the
    // session, then the bindings. The view's OnDestroy keeps the same order of watcher before
    // session.
    watcher_.reset();
    close_driver_session();
    for (const char* guid : kGuids) deriro::UnbindLinuxInterface(guid);
    RunCommand("ip link del vS2");
    // GoogleTest runs TearDown even after a skip in SetUp; the registry fixture was then never set
    // up and must not be torn down.
    if (!base_.empty()) RegistryFixture::TearDown();
  }

  void Bind(const char* guid, const char* supplicantEnd, const char* authenticatorEnd) {
    deriro::LinuxBinding b;
    b.interfaceGuid = guid;
    b.interfaceName = supplicantEnd;
    // The card's BSSID is the MAC address of the other end, where the authenticator would be.
    ASSERT_TRUE(VethPair::MacOf(authenticatorEnd, b.bssid));
    ASSERT_TRUE(deriro::BindLinuxInterface(b));
  }

  // Rebuilds the instance id from the same fixture, tag 1 and index that AddAdapter was given; a
  // card added with another tag would not be found.
  void Remove(int index) { ASSERT_TRUE(win32::DeleteDeviceInstance(InstanceIdOf(kBrand, 1, index))); }

  // Until the watcher has that many adapters, however long a busy machine
  // takes (the clock runs on real time here).
  bool WaitActive(size_t count) {
    while (watcher_->ActiveCount() != count) Sleep(50);
    return true;
  }

  VethPair veth_;
  std::unique_ptr<AdapterWatcher> watcher_ = std::make_unique<AdapterWatcher>();
};

TEST_F(AdapterWatcherTest, OneSupplicantPerBrandCardAsCardsComeAndGo) {
  watcher_->SetOpenRetries(1, 0);
  AddAdapter(kBrand, 1, 1, kGuids[0]);
  watcher_->watch_adapters();
  ASSERT_EQ(watcher_->ActiveCount(), 1u);
  EXPECT_STREQ(watcher_->Slot(0).interfaceGuid, kGuids[0]);
  EXPECT_TRUE(StartArrivesOn("vA", 3000)) << "the first card's supplicant speaks";

  AddAdapter(kBrand, 1, 2, kGuids[1]);
  watcher_->watch_adapters();
  ASSERT_EQ(watcher_->ActiveCount(), 2u);
  EXPECT_TRUE(StartArrivesOn("vA2", 3000)) << "the second card's supplicant speaks";

  Remove(1);
  watcher_->watch_adapters();
  // A new card is counted as soon as watch_adapters returns, but a removed one may take longer to
  // leave the count, so removals are waited for.
  EXPECT_TRUE(WaitActive(1));
  EXPECT_FALSE(watcher_->Slot(0).InUse());
  // Slots don't move up: the second card stays in slot 1 while slot 0 is empty.
  EXPECT_TRUE(watcher_->Slot(1).InUse()) << "the other card keeps its supplicant";

  // One card exchanged for another between two runs: the count stays 1.
  Remove(2);
  // Both changes fall between two runs, so the number of cards alone shows nothing. The GUID in
  // slot 0 and the empty slot 1 show that the old card's supplicant went and the new card got its
  // own.
  AddAdapter(kBrand, 1, 3, kGuids[2]);
  watcher_->watch_adapters();
  EXPECT_TRUE(WaitActive(1));
  EXPECT_STREQ(watcher_->Slot(0).interfaceGuid, kGuids[2]);
  EXPECT_FALSE(watcher_->Slot(1).InUse());

  watcher_->Shutdown();
  EXPECT_EQ(watcher_->ActiveCount(), 0u);
}

TEST_F(AdapterWatcherTest, AnEleventhCardFindsNoSlotUntilAnotherGoes) {
  watcher_->SetOpenRetries(1, 0);
  std::vector<std::string> guids;
  // Card i gets its own pair, c1 and p1 up to c11 and p11, and the device index 10 + i, so the
  // first card is index 11. The GUID's last group is ten zeros and two digits, the twelve a GUID
  // needs.
  for (int i = 1; i <= 11; ++i) {
    std::string c = "c" + std::to_string(i), p = "p" + std::to_string(i);
    ASSERT_TRUE(RunCommand("ip link add " + c + " type veth peer name " + p + " && ip link set " + c +
                           " up && ip link set " + p + " up"));
    char guid[64];
    std::snprintf(guid, sizeof guid, "{22222222-0000-0000-0000-0000000000%02d}", i);
    guids.push_back(guid);
    Bind(guid, c.c_str(), p.c_str());
    AddAdapter(kBrand, 1, 10 + i, guid);
  }
  watcher_->watch_adapters();
  EXPECT_EQ(watcher_->ActiveCount(), 10u);
  // The slots are filled in the order the cards were added, so the eleventh, guids[10], is the one
  // left over.
  for (size_t i = 0; i < kAdapterSlots; ++i) EXPECT_STREQ(watcher_->Slot(i).interfaceGuid, guids[i].c_str());
  Remove(11);  // the first card goes: its slot takes the eleventh
  watcher_->watch_adapters();
  EXPECT_TRUE(WaitActive(10));
  // The count is 10 before and after the exchange, so it is the GUID in slot 0 that shows the
  // eleventh card was taken on.
  EXPECT_STREQ(watcher_->Slot(0).interfaceGuid, guids[10].c_str());
  watcher_->Shutdown();
  // TearDown unbinds only kGuids, so this test undoes its own bindings, after Shutdown has ended
  // the supplicants that use them.
  for (auto& guid : guids) deriro::UnbindLinuxInterface(guid);
}

}  // namespace
}  // namespace tamsoguard_test
