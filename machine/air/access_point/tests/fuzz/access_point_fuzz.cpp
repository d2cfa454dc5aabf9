// Fuzz target: frames off the air into the scripted access points. Two
// access points share a channel: an open one and a shared-key one with WEP.
// Two more speak TKIP and CCMP on data frames. The first input byte picks
// what happens before the frame: bit 0 sends an open-system authentication
// request from the frame's transmitter to the open access point first, so
// the association and data paths are reached; bit 1 authenticates and
// associates the transmitter with the TKIP access point (with bit 2: the
// CCMP one), so protected data frames reach its ciphers; the rest is the
// MPDU, put on the air as it is. Whatever arrives, the
// access points answer or ignore it and never read outside it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/air/access_point/access_point.h"
#include "machine/air/peers/acking_peer.h"
#include "platform/kernel/clock/clock.h"

namespace {

using namespace machine::air;
using kernel::Clock;

constexpr MacAddress kOpen = {0x02, 0x00, 0x00, 0x00, 0x01, 0x01};
constexpr MacAddress kShared = {0x02, 0x00, 0x00, 0x00, 0x01, 0x02};
constexpr MacAddress kTkip = {0x02, 0x00, 0x00, 0x00, 0x01, 0x03};
constexpr MacAddress kCcmp = {0x02, 0x00, 0x00, 0x00, 0x01, 0x04};

struct Air {
  Air() {
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
    PeerScript open;
    open.ssid = "Lab";
    open.channel = 1;
    open.address = kOpen;
    PeerScript shared = open;
    shared.address = kShared;
    shared.sharedKeyAuth = true;
    shared.wep = true;
    shared.wepKeys[0] = {'a', 'b', 'c', 'd', 'e'};
    PeerScript tkip = open;
    tkip.address = kTkip;
    tkip.cipher = PeerCipher::kTkip;
    tkip.pairwiseKey.assign(32, 0x11);
    tkip.groupKey.assign(32, 0x22);
    PeerScript ccmp = tkip;
    ccmp.address = kCcmp;
    ccmp.cipher = PeerCipher::kCcmp;
    ccmp.pairwiseKey.assign(16, 0x33);
    ccmp.groupKey.assign(16, 0x44);
    tkipAp = std::make_unique<AccessPoint>(medium, "tkip", tkip);
    ccmpAp = std::make_unique<AccessPoint>(medium, "ccmp", ccmp);
    openAp = std::make_unique<AccessPoint>(medium, "open", open);
    sharedAp = std::make_unique<AccessPoint>(medium, "shared", shared);
    openAp->SetDistributionSystem(&ds);
    sender = std::make_unique<AckingPeer>(medium, "sender", MacAddress{2, 0, 0, 0, 0x0A, 1}, 2412);
  }
  void Put(std::vector<uint8_t> mpdu) {
    AirFrame f;
    f.mpdu = std::move(mpdu);
    f.rate = 2;
    medium.Transmit(sender->Port(), f);
    Clock::Get().SleepFor(3 * Clock::kMillisecond);
    Clock::Get().WaitDispatcherIdle();
  }
  Medium medium;
  DistributionEndpoint ds;
  std::unique_ptr<AccessPoint> openAp, sharedAp, tkipAp, ccmpAp;
  std::unique_ptr<AckingPeer> sender;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Air* air = new Air();  // kept for the whole run, as a real air is
  if (size < 1 || size > 2400) return 0;
  const std::vector<uint8_t> mpdu(data + 1, data + size);
  if ((data[0] & 1) != 0 && mpdu.size() >= 16) {
    std::vector<uint8_t> auth = {0xB0, 0, 0, 0};
    auth.insert(auth.end(), kOpen.begin(), kOpen.end());
    auth.insert(auth.end(), mpdu.begin() + 10, mpdu.begin() + 16);
    auth.insert(auth.end(), kOpen.begin(), kOpen.end());
    auth.insert(auth.end(), {0, 0, 0, 0, 1, 0, 0, 0});
    air->Put(auth);
  }
  if ((data[0] & 2) != 0 && mpdu.size() >= 16) {
    const MacAddress& ap = (data[0] & 4) != 0 ? kCcmp : kTkip;
    const auto management = [&](uint8_t kind, std::initializer_list<uint8_t> body) {
      std::vector<uint8_t> m = {kind, 0, 0, 0};
      m.insert(m.end(), ap.begin(), ap.end());
      m.insert(m.end(), mpdu.begin() + 10, mpdu.begin() + 16);
      m.insert(m.end(), ap.begin(), ap.end());
      m.insert(m.end(), {0, 0});
      m.insert(m.end(), body);
      air->Put(m);
    };
    management(0xB0, {0, 0, 1, 0, 0, 0});
    management(0x00, {0x01, 0x00, 0x0A, 0x00, 0, 3, 'L', 'a', 'b', 1, 4, 0x82, 0x84, 0x8B, 0x96});
  }
  air->Put(mpdu);
  air->ds.Take();
  return 0;
}
