// A real card in power save with the machine's scripted access point: the
// card tells the access point it dozes, lets its radio doze between
// beacons, wakes for the beacons, fetches what the TIM announces with
// PS-Polls and receives every frame the access point held for it; leaving
// power save it says so and is sent to at once again. tshark judges the
// frames on the air.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "driver/hal/radio_state.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tests/air_capture.h"
#include "driver/miniport/tests/ap_script.h"
#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/machine_run.h"
#include "driver/miniport/tests/oid_request.h"
#include "driver/miniport/tests/rx_air_fixture.h"
#include "driver/miniport/tests/tx_air_fixture.h"
#include "driver/mac/scan/survey.h"
#include "machine/air/access_point/access_point.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "machine/air/wired/distribution_system.h"
#include "machine/air/testing/tshark_judge.h"
#include "machine/chip/chip_timer.h"

namespace miniport_testing {
namespace {

using machine::air::AccessPoint;
using machine::air::PeerScript;
using machine::air::testing::TsharkFields;
using machine::air::testing::TsharkProblems;

constexpr UCHAR kAp[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x07};
constexpr UCHAR kWired[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x5B};
constexpr char kSsid[] = "tamso-doze";

// The protocol's side: what the card indicates, and each send completion.
class DozingProtocol : public RecordingProtocol {
 public:
  void SendComplete(PNDIS_PACKET packet, NDIS_STATUS status) override { completions.SendComplete(packet, status); }
  CompletionRecorder completions;
};

struct DozeCase {
  const char* name;
  DWORD powerSaveMode;  // 1: the radio off between beacons, 2: asleep
};
void PrintTo(const DozeCase& c, std::ostream* os) { *os << c.name; }

class PowerSaveAirTest : public StartedCardFixture, public ::testing::WithParamInterface<DozeCase> {
 protected:
  void SetUp() override {
    StartedCardFixture::SetUp();
    if (!machine::air::testing::TsharkAvailable()) GTEST_SKIP() << "tshark is not installed";
    SetString("SSID", kSsid);
    SetDword("PowerSaveMode", GetParam().powerSaveMode);
    PlugCard();
    // The chip's TSF and timer compare on the machine clock, as the host
    // has them: the radio asleep wakes by the timer interrupt.
    timer_ = std::make_unique<machine::ChipTimer>(*card_);
    ASSERT_EQ(Start(), NDIS_STATUS_SUCCESS);
    kernel::BindProtocol(miniport_, &protocol_);
    ASSERT_TRUE(CaptureAirForTest(medium_, capture_));
    cardAddress_ = AddressText(Adapter()->CurrentAddress);
    ap_ = std::make_unique<AccessPoint>(medium_, "ap", ApScript(kSsid, kAp, 6));
    ap_->SetDistributionSystem(&ds_);
  }
  void TearDown() override {
    ap_.reset();
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    for (PNDIS_PACKET p : protocol_.TakeKept()) kernel::ReturnPacket(miniport_, p);
    Stop();
    timer_.reset();
    StartedCardFixture::TearDown();
  }

  // Runs the machine for `ms` of virtual time in 10 ms steps, or until
  // `done` holds (checked under AdapterLock after each step).
  bool Run(uint64_t ms, const std::function<bool(AdapterContext*)>& done = nullptr) {
    return RunMachine(Adapter(), ms, 10, done);
  }
  static bool Connected(AdapterContext* a) { return a->MediaStatus == NDIS_STATUS_MEDIA_CONNECT && a->LinkUp; }
  static bool Dozing(AdapterContext* a) { return a->RfPowerState != RfOn; }

  // An 802.3 frame from the wired side to the card, its payload marked
  // with `mark`.
  std::vector<uint8_t> Down(uint8_t mark) {
    std::vector<uint8_t> f(Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    f.insert(f.end(), kWired, kWired + 6);
    f.insert(f.end(), {0x88, 0xB5});
    for (int i = 0; i < 40; ++i) f.push_back(static_cast<uint8_t>(mark + i));
    return f;
  }
  std::vector<std::string> Received() {
    std::vector<std::string> got;
    for (const auto& i : protocol_.Take()) got.push_back(Hex(i.bytes));
    return got;
  }
  // Frame numbers of the frames the filter selects.
  std::vector<unsigned long> Numbers(const std::string& filter) {
    std::vector<unsigned long> n;
    for (const auto& r : TsharkFields(capture_, {"frame.number"}, filter)) n.push_back(std::stoul(r[0]));
    return n;
  }

  std::string capture_;
  std::string cardAddress_;
  std::unique_ptr<machine::ChipTimer> timer_;
  std::unique_ptr<AccessPoint> ap_;
  machine::air::DistributionEndpoint ds_;
  DozingProtocol protocol_;
};

TEST_P(PowerSaveAirTest, DozesAfterTellingTheAccessPointAndFetchesEveryHeldFrameWithPsPolls) {
  MacStartSiteSurvey(Adapter(), TRUE);
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  const USHORT aid = Adapter()->AssociationId;
  ASSERT_NE(aid, 0);
  ASSERT_TRUE(Run(2000, Dozing)) << "the radio never dozed";

  // Three frames while the card dozes: the access point holds them.
  protocol_.Take();
  const std::vector<std::vector<uint8_t>> down = {Down(0x10), Down(0x20), Down(0x30)};
  for (const auto& f : down) ASSERT_TRUE(ap_->FromDistributionSystem(f));
  Run(1500);
  std::vector<std::string> want;
  for (const auto& f : down) want.push_back(Hex(f));
  EXPECT_EQ(Received(), want) << "lost or out of order across the doze";

  // The card's null frame with the Power Management bit comes before the
  // first held frame; the access point's beacons name the card's AID in
  // their TIM; each held frame answers a PS-Poll with the card's AID, and
  // More Data is set on all but the last.
  const std::string toCard = "wlan.fc.type_subtype == 0x0020 && wlan.ra == " + cardAddress_ + " && wlan.fc.retry == 0";
  const auto nulls = Numbers("wlan.fc.type_subtype == 0x0024 && wlan.ta == " + cardAddress_ + " && wlan.fc.pwrmgt == 1");
  const auto data = TsharkFields(capture_, {"frame.number", "wlan.fc.moredata"}, toCard);
  ASSERT_EQ(data.size(), 3u);
  ASSERT_FALSE(nulls.empty());
  EXPECT_LT(nulls.front(), std::stoul(data[0][0]));
  const auto tims = TsharkFields(capture_, {"wlan.tim.aid"},
                                 "wlan.fc.type_subtype == 0x0008 && wlan.tim.aid == " + std::to_string(aid));
  EXPECT_GE(tims.size(), 1u);
  const auto polls = TsharkFields(capture_, {"frame.number", "wlan.aid", "wlan.bssid"},
                                  "wlan.fc.type_subtype == 0x001a && wlan.ta == " + cardAddress_);
  ASSERT_GE(polls.size(), 3u);
  for (size_t i = 0; i < data.size(); ++i) {
    SCOPED_TRACE(i);
    const unsigned long at = std::stoul(data[i][0]);
    const auto before = std::find_if(polls.rbegin(), polls.rend(),
                                     [&](const auto& p) { return std::stoul(p[0]) < at; });
    ASSERT_NE(before, polls.rend()) << "a held frame went out before any PS-Poll";
    EXPECT_EQ(std::stoul((*before)[1], nullptr, 0), aid);
    EXPECT_EQ((*before)[2], AddressText(kAp));
    EXPECT_EQ(data[i][1], i + 1 < data.size() ? "1" : "0");
  }
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

TEST_P(PowerSaveAirTest, LeavingPowerSaveSaysSoAndFramesComeWithoutPsPolls) {
  MacStartSiteSurvey(Adapter(), TRUE);
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  ASSERT_TRUE(Run(2000, Dozing)) << "the radio never dozed";
  ASSERT_EQ(Set(miniport_, OID_802_11_POWER_MODE, UlongBytes(0)).status, NDIS_STATUS_SUCCESS);
  Run(200);
  EXPECT_EQ(Adapter()->RfPowerState, RfOn);
  const auto awake = Numbers("wlan.fc.type_subtype == 0x0024 && wlan.ta == " + cardAddress_ + " && wlan.fc.pwrmgt == 0");
  ASSERT_FALSE(awake.empty()) << "no null frame without the Power Management bit";

  protocol_.Take();
  const std::vector<uint8_t> f = Down(0x50);
  ASSERT_TRUE(ap_->FromDistributionSystem(f));
  Run(50);  // less than a beacon interval: no TIM, no PS-Poll needed
  EXPECT_EQ(Received(), std::vector<std::string>{Hex(f)});
  const auto polls = Numbers("wlan.fc.type_subtype == 0x001a && wlan.ta == " + cardAddress_ + " && frame.number > " +
                             std::to_string(awake.back()));
  EXPECT_TRUE(polls.empty());
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

// Packets the protocol hands over while the radio dozes wake it: each
// reaches the wired side once and in order, each is completed once, and
// the card dozes again afterwards.
TEST_P(PowerSaveAirTest, PacketsSentWhileDozingWakeTheRadioAndEachReachesTheWiredSideOnce) {
  MacStartSiteSurvey(Adapter(), TRUE);
  ASSERT_TRUE(Run(5000, Connected)) << "not connected";
  ASSERT_TRUE(Run(2000, Dozing)) << "the radio never dozed";
  ds_.Take();

  PacketMaker packets;
  std::vector<PNDIS_PACKET> sent;
  std::vector<std::string> want;
  for (UCHAR mark = 0x60; mark < 0xA0; mark += 0x10) {
    std::vector<UCHAR> payload;
    for (int i = 0; i < 50; ++i) payload.push_back(static_cast<UCHAR>(mark + i));
    sent.push_back(packets.Make(kWired, Adapter()->CurrentAddress, 0x88B5, payload));
    std::vector<uint8_t> up(kWired, kWired + 6);
    up.insert(up.end(), Adapter()->CurrentAddress, Adapter()->CurrentAddress + 6);
    up.insert(up.end(), {0x88, 0xB5});
    up.insert(up.end(), payload.begin(), payload.end());
    want.push_back(Hex(up));
  }
  // Two at once while dozing, then two more once it dozes again.
  kernel::SendPackets(miniport_, sent.data(), 2);
  Run(300);
  ASSERT_TRUE(Run(2000, Dozing)) << "the radio did not doze again";
  kernel::SendPackets(miniport_, sent.data() + 2, 2);
  Run(300);

  std::vector<std::string> wired;
  for (const auto& f : ds_.Take()) wired.push_back(Hex(f));
  EXPECT_EQ(wired, want) << "lost, repeated or out of order across the doze";
  protocol_.completions.ExpectEachCompletedOnce(sent);
  EXPECT_TRUE(Run(2000, Dozing)) << "the radio stayed awake after the traffic";
  EXPECT_EQ(TsharkProblems(capture_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, PowerSaveAirTest,
                         ::testing::Values(DozeCase{"RadioOffBetweenBeacons", 1}, DozeCase{"RadioAsleep", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace miniport_testing
