// The card as an access point on the air: scripted client stations
// authenticate and associate to it, their data is relayed between them and
// to the protocol above the miniport, and a dozing station's packets wait
// on the hold queue until it wakes. tshark judges every frame the card
// sends; the stations read the frames they are given as 802.3 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "machine/air/client_station.h"
#include "machine/air/testing/tshark_judge.h"

namespace miniport_testing {
namespace {

using machine::air::ClientStation;
using machine::air::MacAddress;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

// Scripted stations join a card that a vendor OID has switched to access point mode, and the tests
// follow data through relaying, indication to the protocol and the hold queue for dozing stations.
// Results are read in three places: what a station received, what the bound protocol recorded, and
// what tshark finds in the capture. The tests advance the machine through Run, so each action is
// followed by a Run before its effect is checked.
constexpr char kSsid[] = "tamso-softap";
// Both are locally administered individual addresses that differ only in the last byte.
constexpr MacAddress kStationA = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x0A};
constexpr MacAddress kStationB = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x0B};

std::string MacText(const MacAddress& a) { return AddressText(a.data()); }

// Keeps the send completions and status indications besides the packets.
class ApProtocol : public RecordingProtocol {
 public:
  // Completions are kept in arrival order with their packet pointers, so a test can detect a wrong
  // order, a missing completion or a double one. The lock covers calls made from driver threads
  // while the test reads.
  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override {
    std::lock_guard lock(mutex_);
    completions_.push_back({packet, status});
  }
  void Status(NDIS_STATUS status, const void*, UINT) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
  }
  // Returns a copy and clears nothing, unlike Take: the list covers the whole test, so expected
  // sizes count from its start.
  std::vector<std::pair<PNDIS_PACKET, NDIS_STATUS>> Completions() {
    std::lock_guard lock(mutex_);
    return completions_;
  }
  std::vector<NDIS_STATUS> Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<PNDIS_PACKET, NDIS_STATUS>> completions_;
  std::vector<NDIS_STATUS> statuses_;
};

// Builds destination, source, big-endian type and then `length` bytes counting up from `fill`,
// wrapping after 0xFF. A length of 0 gives the bare 14-byte header, to which tests append their
// own payload.
std::vector<uint8_t> Ethernet(const UCHAR* destination, const UCHAR* source, uint16_t type, uint8_t fill,
                              size_t length) {
  std::vector<uint8_t> f(destination, destination + 6);
  f.insert(f.end(), source, source + 6);
  f.push_back(static_cast<uint8_t>(type >> 8));
  f.push_back(static_cast<uint8_t>(type));
  for (size_t i = 0; i < length; ++i) f.push_back(static_cast<uint8_t>(fill + i));
  return f;
}

class ApModeAirTest : public StartedCardFixture {
 protected:
  // The order matters: registry values are written before the start that uses them, and the
  // protocol is bound before the mode switch so that it records the media-connect status.
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    SetString("SSID", kSsid);
    SetDword("Channel", 6);
    PlugCard();
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    kernel::BindProtocol(miniport_, &protocol_);
    // Opened after the start, so frames the card sent while starting are not in the capture.
    capture_ = machine::air::testing::CapturePathForTest();
    std::string error;
    ASSERT_TRUE(medium_.OpenCapture(capture_, error)) << error;
    // The vendor set that makes the card an access point.
    ASSERT_EQ(Set(miniport_, OID_ZX_AP_MODE, {1, 0, 0, 0}).status, NDIS_STATUS_SUCCESS);
    // Without a predicate Run always uses its full time and returns false, so the result is
    // ignored.
    Run(50);
    ASSERT_EQ(Adapter()->ActingAsAp, 1);
    // The stations are tuned to the frequency the radio really uses, not to one worked out from
    // the channel number. An empty value means there is none to give them.
    const auto mhz = radio_->CentreMhz();
    ASSERT_TRUE(mhz.has_value());
    mhz_ = *mhz;
    // An access point's BSSID is its own address, so this one value serves as both in the tests.
    std::copy(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6, bssid_.begin());
  }
  // Stations go first so that nothing new is sent while the machine runs idle. Packets the
  // protocol still holds must return to the miniport before the base fixture takes the card down.
  void TearDown() override {
    stations_.clear();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    StartedCardFixture::TearDown();
  }

  // Runs the machine for `ms` of virtual time in 10 ms steps, or until
  // `done` holds.
  bool Run(uint64_t ms, const std::function<bool()>& done = nullptr) {
    // Time is rounded up to whole steps: 50 gives five steps, and 45 would give five as well.
    for (uint64_t t = 0; t < ms; t += 10) {
      kernel::Clock::Get().SleepFor(10 * kernel::Clock::kMillisecond);
      kernel::Clock::Get().WaitDispatcherIdle();
      kernel::WaitForInterruptsIdle();
      // The predicate is tested after a step, never before the first, so even a condition that
      // already holds costs 10 ms.
      if (done && done()) return true;
    }
    return false;
  }
  // The vector holds pointers, so the returned reference stays valid when a later Join makes it
  // grow. A failed association is reported but does not stop the test, as gtest's fatal assertions
  // need a void function.
  ClientStation& Join(const MacAddress& address) {
    stations_.push_back(std::make_unique<ClientStation>(medium_, "sta" + std::to_string(stations_.size()), address, mhz_));
    ClientStation& s = *stations_.back();
    s.Join(bssid_, kSsid);
    EXPECT_TRUE(Run(500, [&] { return s.Associated(); })) << MacText(address) << " did not associate";
    return s;
  }
  std::string Card() const { return MacText(bssid_); }

  ApProtocol protocol_;
  std::string capture_;
  unsigned mhz_ = 0;
  MacAddress bssid_{};
  std::vector<std::unique_ptr<ClientStation>> stations_;
};

// Takes two stations through joining, then sends along each path in turn: station to station,
// station to card, broadcast, and protocol to station. The capture is read at the end, when it
// holds all of them.
TEST_F(ApModeAirTest, StationsAuthenticateAssociateAndTheirDataIsRelayedOrIndicated) {
  ClientStation& a = Join(kStationA);
  ClientStation& b = Join(kStationB);
  // Exactly one status of 0 means the first attempt was accepted; a refused or repeated exchange
  // would change the list.
  EXPECT_EQ(a.AuthStatuses(), std::vector<uint16_t>{0});
  EXPECT_EQ(a.AssocStatuses(), std::vector<uint16_t>{0});
  // Association IDs are given in joining order, starting at 1.
  EXPECT_EQ(a.Aid(), 1);
  EXPECT_EQ(b.Aid(), 2);
  // NDIS sees the access point connected.
  const auto statuses = protocol_.Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), NDIS_STATUS_MEDIA_CONNECT), statuses.end());

  // The adapter library's view of the table: both stations associated.
  const OidAnswer table = Query(miniport_, OID_ZX_AP_STATION_TABLE, 6408);
  // The size is 8 header bytes plus 64 records of 100 bytes: 8 + 6400 = 6408. The header carries
  // 6400 and the record size 100.
  ASSERT_EQ(table.status, NDIS_STATUS_SUCCESS);
  ASSERT_EQ(table.bytesDone, 6408u);
  EXPECT_EQ(table.Ulong(0), 6400u);
  EXPECT_EQ(table.Ulong(4), 100u);
  std::map<std::string, std::pair<int, int>> listed;  // address: associated, AID
  for (size_t i = 0; i < 64; ++i) {
    // Record i starts at 8 + 100 * i, so the second one is at 108. Records whose first byte is not
    // 1 are passed over.
    const UCHAR* r = table.bytes.data() + 8 + i * 100;
    if (r[0] != 1) continue;
    // The AID is little-endian: bytes 02 00 give 2. Keying by address makes the comparison
    // independent of the slot a station got.
    listed[AddressText(r + 2)] = {r[13], r[14] | r[15] << 8};
  }
  EXPECT_EQ(listed, (std::map<std::string, std::pair<int, int>>{{MacText(kStationA), {1, 1}},
                                                                 {MacText(kStationB), {1, 2}}}));

  // Drops whatever was indicated during the joins, so the checks below count only the frames sent
  // from here on.
  protocol_.Take();
  // A to B: relayed on the air, not indicated. An IPv4 packet (protocol
  // 253, for experiments) from 10.0.0.1 to 10.0.0.2.
  std::vector<uint8_t> toB = Ethernet(kStationB.data(), kStationA.data(), 0x0800, 0, 0);
  // The total length, 20 header plus 80 payload bytes, is 100 and fits the low byte, so the high
  // byte is 0.
  const std::vector<uint8_t> ipv4 = {0x45, 0, 0, 20 + 80, 0, 0, 0, 0, 64, 253, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2};
  toB.insert(toB.end(), ipv4.begin(), ipv4.end());
  for (int i = 0; i < 80; ++i) toB.push_back(static_cast<uint8_t>(0x10 + i));
  ASSERT_TRUE(a.SendData(toB));
  Run(50);
  // B must read back the very bytes A sent, with A still the source although the card transmitted
  // the relayed frame.
  EXPECT_EQ(b.TakeReceived(), std::vector<std::vector<uint8_t>>{toB});
  EXPECT_TRUE(protocol_.Take().empty()) << "a frame between two stations reached the protocol";
  // A to the card: indicated only.
  const auto toCard = Ethernet(bssid_.data(), kStationA.data(), 0x88B5, 0x20, 60);
  ASSERT_TRUE(a.SendData(toCard));
  Run(50);
  auto got = protocol_.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Hex(got[0].bytes), Hex(toCard));
  // A frame for the card itself must not be relayed as well.
  EXPECT_TRUE(b.TakeReceived().empty());
  // A broadcast from A: relayed to the stations and indicated.
  const auto toAll = Ethernet(machine::air::kBroadcast.data(), kStationA.data(), 0x88B5, 0x30, 28);
  ASSERT_TRUE(a.SendData(toAll));
  Run(50);
  EXPECT_EQ(b.TakeReceived(), std::vector<std::vector<uint8_t>>{toAll});
  got = protocol_.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Hex(got[0].bytes), Hex(toAll));
  // The protocol's packet to B goes out FromDS.
  PacketMaker packets;
  const std::vector<UCHAR> payload(80, 0x5C);
  PNDIS_PACKET p = packets.Make(kStationB.data(), bssid_.data(), 0x88B5, payload);
  kernel::SendPackets(miniport_, &p, 1);
  Run(50);
  const auto down = b.TakeReceived();
  ASSERT_EQ(down.size(), 1u);
  // The payload is a constant 0x5C, not a counting pattern, so the helper supplies only the header
  // and the payload is appended as hex.
  EXPECT_EQ(Hex(down[0]), Hex(Ethernet(kStationB.data(), bssid_.data(), 0x88B5, 0x5C, 0)) + Hex(payload));
  ASSERT_EQ(protocol_.Completions().size(), 1u);
  EXPECT_EQ(protocol_.Completions()[0].second, NDIS_STATUS_SUCCESS);

  // tshark's reading of the card's answers: authentication sequence 2 with
  // status 0 and the association response with AIDs 1 and 2.
  const auto auth = TsharkFields(capture_, {"wlan.ra", "wlan.bssid", "wlan.fixed.auth.alg", "wlan.fixed.auth_seq",
                                            "wlan.fixed.status_code"},
                                 "wlan.fc.type_subtype == 0x000b && wlan.ta == " + Card() + " && wlan.fc.retry == 0");
  // Matching on the card as transmitter leaves out the stations' own requests, and the retry
  // filter keeps a repeated answer from being counted twice. Rows follow joining order.
  ASSERT_EQ(auth.size(), 2u);
  EXPECT_EQ(auth[0], (std::vector<std::string>{MacText(kStationA), Card(), "0", "0x0002", "0x0000"}));
  EXPECT_EQ(auth[1][0], MacText(kStationB));
  const auto assoc = TsharkFields(capture_, {"wlan.ra", "wlan.fixed.status_code", "wlan.fixed.aid",
                                             "wlan.fixed.capabilities.ess"},
                                  "wlan.fc.type_subtype == 0x0001 && wlan.fc.retry == 0");
  ASSERT_EQ(assoc.size(), 2u);
  EXPECT_EQ(assoc[0][0], MacText(kStationA));
  EXPECT_EQ(assoc[0][1], "0x0000");
  // The AID field is sent with its two top bits set, so AID 1 can read as 0xC001; the mask 0x3FFF
  // brings it back to 1. Base 0 accepts both hexadecimal and decimal text.
  EXPECT_EQ(std::stoul(assoc[0][2], nullptr, 0) & 0x3FFF, 1u);
  EXPECT_EQ(std::stoul(assoc[1][2], nullptr, 0) & 0x3FFF, 2u);
  // tshark prints a boolean field as 1 or True depending on its release.
  EXPECT_TRUE(assoc[0][3] == "1" || assoc[0][3] == "True") << assoc[0][3];
  // The relayed frames: FromDS, from the card, with the first station as
  // the source; the unicast one carries the RFC 1042 header before IPv4.
  const auto relayed = TsharkFields(capture_, {"wlan.fc.ds", "wlan.ta", "wlan.da", "wlan.sa", "llc.oui", "llc.type"},
                                    "wlan.fc.type_subtype == 0x0020 && wlan.ta == " + Card() +
                                        " && wlan.sa == " + MacText(kStationA) + " && wlan.fc.retry == 0");
  // Two rows are expected, the frame to B and the broadcast. The protocol's own packet has the
  // card as its source, so the filter leaves it out.
  ASSERT_EQ(relayed.size(), 2u);
  EXPECT_EQ(relayed[0], (std::vector<std::string>{"0x02", Card(), MacText(kStationB), MacText(kStationA),
                                                  "0", "0x0800"}));
  EXPECT_EQ(relayed[1][2], "ff:ff:ff:ff:ff:ff");
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// Covers the hold queue from filling to release: packets sent while the station dozes stay off the
// air and uncompleted, then leave in order once it wakes.
TEST_F(ApModeAirTest, PacketsForADozingStationWaitUntilItWakesAndGoOutInOrderEachCompletedOnce) {
  ClientStation& a = Join(kStationA);
  a.SetDozing(true);
  // Gives the station's change of power state time to reach the card; packets sent sooner could go
  // straight out.
  Run(50);
  PacketMaker packets;
  std::vector<PNDIS_PACKET> sent;
  for (UCHAR i = 0; i < 3; ++i) {
    // Payloads are 40, 41 and 42 bytes filled with 0x70, 0x71 and 0x72, so both length and last
    // byte tell the packets apart.
    sent.push_back(packets.Make(kStationA.data(), bssid_.data(), 0x88B5, std::vector<UCHAR>(40 + i, 0x70 + i)));
  }
  kernel::SendPackets(miniport_, sent.data(), static_cast<UINT>(sent.size()));
  Run(200);
  // Held: nothing on the air for the station, nothing completed yet, and
  // the TIM names AID 1 (bit 1 of bitmap byte 0).
  const std::string toA = "wlan.fc.type_subtype == 0x0020 && wlan.ra == " + MacText(kStationA);
  EXPECT_TRUE(TsharkFields(capture_, {"frame.number"}, toA).empty());
  EXPECT_TRUE(protocol_.Completions().empty());
  NdisAcquireSpinLock(&Adapter()->AdapterLock);
  // The TIM is rebuilt here so that it reflects the queue at this moment. The lock is held until
  // the bytes are copied, as the driver shares the buffer.
  MacBuildTim(Adapter());
  const std::vector<UCHAR> tim(Adapter()->TimBody + Adapter()->TimStart + 2,
                               Adapter()->TimBody + Adapter()->TimStart + Adapter()->TimLength);
  NdisReleaseSpinLock(&Adapter()->AdapterLock);
  // 0x00 is the bitmap control, with no group traffic flagged and the bitmap starting at byte 0;
  // 0x02 is 1 << 1.
  EXPECT_EQ(tim, (std::vector<UCHAR>{0x00, 0x02}));

  a.SetDozing(false);
  Run(200);
  const auto got = a.TakeReceived();
  ASSERT_EQ(got.size(), 3u);
  for (UCHAR i = 0; i < 3; ++i) {
    // The lengths are 54, 55 and 56 with the 14-byte header, so a swapped pair would fail.
    EXPECT_EQ(got[i].size(), 14u + 40 + i) << int(i);
    EXPECT_EQ(got[i].back(), 0x70 + i) << int(i);
  }
  const auto completions = protocol_.Completions();
  ASSERT_EQ(completions.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Comparing pointers by position shows that completions keep the send order and that no packet
    // is completed twice.
    EXPECT_EQ(completions[i].first, sent[i]);
    EXPECT_EQ(completions[i].second, NDIS_STATUS_SUCCESS);
  }
  EXPECT_EQ(TsharkFields(capture_, {"frame.number"}, toA + " && wlan.fc.retry == 0").size(), 3u);
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// A halt must give every held packet back to the protocol with a failure status, because the
// protocol owns the packets again only after completion.
TEST_F(ApModeAirTest, PacketsStillHeldAtTheHaltAreCompletedOnceUnsent) {
  ClientStation& a = Join(kStationA);
  a.SetDozing(true);
  Run(50);
  PacketMaker packets;
  std::vector<PNDIS_PACKET> sent;
  // Each frame is 14 + 4 = 18 bytes, below PacketMaker's 20-byte split, so it sits in a single
  // buffer.
  for (UCHAR i = 0; i < 2; ++i) sent.push_back(packets.Make(kStationA.data(), bssid_.data(), 0x88B5, {1, 2, 3, i}));
  kernel::SendPackets(miniport_, sent.data(), static_cast<UINT>(sent.size()));
  Run(100);
  // Makes sure both packets are still held, otherwise the halt would have nothing to complete.
  ASSERT_TRUE(protocol_.Completions().empty());
  // Halting inside the test lets the completions be checked while the packets still exist;
  // PacketMaker frees them when the test body ends, before TearDown.
  Halt();
  const auto completions = protocol_.Completions();
  ASSERT_EQ(completions.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(completions[i].first, sent[i]);
    EXPECT_EQ(completions[i].second, NDIS_STATUS_FAILURE);
  }
  EXPECT_TRUE(a.TakeReceived().empty());
}

}  // namespace
}  // namespace miniport_testing
