// The access point's distribution system on a Linux TAP interface, on real
// time: a station's frame for the wired side comes out of the interface
// as its 802.3 frame (read by a packet socket on it), and a frame sent
// into the interface for the station reaches it on the air. Skipped where
// TAP interfaces cannot be made.
#include "machine/air/wired/tap_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "machine/air/access_point/access_point.h"
#include "machine/air/tests/peer_air_fixture.h"

namespace machine::air {
namespace {

class TapDistributionTest : public PeerAirTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!TapPort::Available(why)) GTEST_SKIP() << "no TAP interfaces here: " << why;
    // The interface is made in a network namespace of the test's own, so
    // that nothing else on the machine sees it come and go.
    if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "network namespaces are not available here";
    PeerAirTest::SetUp();
    if (IsSkipped()) return;
    Clock::Get().CancelAll();
    Clock::Get().SetMode(kernel::ClockMode::Real);
  }
  void TearDown() override {
    if (packet_ >= 0) close(packet_);
    Clock::Get().CancelAll();
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
    PeerAirTest::TearDown();
  }
  // Brings the interface up without IPv6 (so the kernel sends nothing of
  // its own) and opens a packet socket on it.
  bool Attach(const std::string& name) {
    std::ofstream("/proc/sys/net/ipv6/conf/" + name + "/disable_ipv6") << "1";
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct ifreq ifr {};
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    packet_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    struct sockaddr_ll at {};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(ETH_P_ALL);
    at.sll_ifindex = static_cast<int>(if_nametoindex(name.c_str()));
    return up && packet_ >= 0 && at.sll_ifindex != 0 &&
           bind(packet_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  // The first frame on the interface with the EtherType, within a minute
  // (however busy the machine, the frame comes long before).
  std::vector<uint8_t> Receive(uint16_t etherType) {
    for (int tries = 0; tries < kTries; ++tries) {
      struct pollfd p = {packet_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      std::vector<uint8_t> frame(2048);
      const ssize_t n = recv(packet_, frame.data(), frame.size(), 0);
      if (n < 14) continue;
      frame.resize(size_t(n));
      if ((frame[12] << 8 | frame[13]) == etherType) return frame;
    }
    return {};
  }
  // Ten-millisecond waits in a minute of real time.
  static constexpr int kTries = 6000;
  int packet_ = -1;
};

TEST_F(TapDistributionTest, FramesCrossBetweenTheAirAndTheInterface) {
  auto ap = std::make_unique<AccessPoint>(medium, "ap", Script("Lab", 1));
  TapDistributionSystem ds(*ap);
  std::string error;
  ASSERT_TRUE(ds.Open("tamsoap%d", error)) << error;
  ASSERT_TRUE(Attach(ds.Name())) << ds.Name() << ": " << std::strerror(errno);
  AckingPeer station(medium, "station", kStation, 2412);
  const MacAddress kWired = {0x02, 0, 0, 0, 0x0C, 0x01};
  const std::string payload = "000102030405060708090a0b0c0d0e0f";
  const auto built = Scapy(std::vector<std::vector<std::string>>{
      {"join", Text(kStation), Text(kBssid), "Lab", "0"},
      {"data", Text(kStation), Text(kBssid), Text(kWired), payload}});
  Send(station, built[0]);
  ASSERT_EQ(ap->Stations().size(), 1u);
  Send(station, built[1]);
  const std::vector<uint8_t> out = Receive(0x88B5);
  EXPECT_EQ(Hex(out), Hex(kWired) + Hex(kStation) + "88b5" + payload);

  std::vector<uint8_t> in(kStation.begin(), kStation.end());
  in.insert(in.end(), kWired.begin(), kWired.end());
  in.insert(in.end(), {0x88, 0xB5, 'b', 'a', 'c', 'k'});
  ASSERT_EQ(send(packet_, in.data(), in.size(), 0), ssize_t(in.size()));
  bool heard = false;
  for (int tries = 0; tries < kTries && !heard; ++tries) {
    RunForMs(10);
    for (const Reception& r : station.Heard()) {
      const auto f = ReadFrame(r.frame.mpdu);
      if (f && f->Type() == 2 && f->a1 == kStation && f->a3 == kWired &&
          Hex(f->body).find("88b56261636b") != std::string::npos)
        heard = true;
    }
  }
  EXPECT_TRUE(heard) << "the interface's frame reached the station from the distribution system";
}

}  // namespace
}  // namespace machine::air
