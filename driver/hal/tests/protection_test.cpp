// Protection detection: which received frames are counted for their
// sender, and when the one-second check falls back from the short preamble
// (an IBSS beacon rebuilt, an infrastructure link connected again on the
// long preamble).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "driver/hal/rate/erp.h"
#include "driver/hal/rate/protection.h"
#include "driver/hal/tests/radio_bench.h"
#include "driver/hal/tests/stand_ins.h"
#include "driver/miniport/rx/rx_ring.h"
#include "platform/kernel/clock/clock.h"

namespace hal_testing {
namespace {

enum class Link { kNone, kIbss, kInfrastructure };
enum : UCHAR { kNoDs = 0x00, kToDs = 0x01, kFromDs = 0x02 };
constexpr UCHAR kData = 0x08;
constexpr UCHAR kBeacon = 0x80;

// A received frame of the sender at the receive rate code (0-3 the CCK
// rates 1, 2, 5.5 and 11 Mb/s, 4 and up OFDM).
struct Heard {
  UCHAR sender;  // last byte of the sender's address
  UCHAR rateCode;
  unsigned frames;
  UCHAR ds = kNoDs;
  UCHAR type = kData;
  bool groupDestination = false;
};

class ProtectionTest : public RadioTest {
 protected:
  void Start(Link link, USHORT dataRate, USHORT capability = kCapabilityShortPreamble) {
    Board(RfZpx6B01, kChipRevision01000200);
    adapter_->IbssLinkUp = link == Link::kIbss;
    adapter_->LinkUp = link == Link::kInfrastructure;
    adapter_->DataRate = dataRate;
    adapter_->OwnCapability = capability;
    adapter_->PreambleState = 3;
    counts = {};
  }

  void Receive(const Heard& h) {
    std::vector<UCHAR> frame(24 + 8, 0);
    frame[0] = h.type;
    frame[1] = h.ds;
    frame[4] = h.groupDestination ? 0x01 : 0x00;
    frame[9] = 0x11;
    for (int i = 10; i < 15; ++i) frame[i] = 0x02;
    frame[15] = h.sender;
    Rfd record{};
    record.Data = frame.data();
    record.DataLength = static_cast<USHORT>(frame.size());
    record.Completed.Signal = ULONG(h.rateCode) << kRxSignalRateShift | 0x00405060;
    for (unsigned i = 0; i < h.frames; ++i) HalCountStationRxRate(adapter_, &record);
  }

  bool FellBack() const { return counts.beaconsBuilt != 0 || counts.disconnects != 0; }
};

TEST_F(ProtectionTest, CheckFallsBackOnStationsHeardAtBaseRates) {
  struct Case {
    const char* why;
    Link link;
    USHORT dataRate;
    std::vector<Heard> heard;
    bool fallBack;
  };
  const Case cases[] = {
      {"IBSS peer: 8 frames at 1 Mb/s", Link::kIbss, 22, {{1, 0, 8}}, true},
      {"IBSS peer: 7 frames at 1 Mb/s are too few", Link::kIbss, 22, {{1, 0, 7}}, false},
      {"at 5.5 Mb/s too", Link::kIbss, 11, {{1, 1, 8}}, true},
      {"not at 2 Mb/s", Link::kIbss, 4, {{1, 0, 20}}, false},
      {"not at 54 Mb/s", Link::kIbss, 108, {{1, 0, 20}}, false},
      {"L = 8 is not above H = 16 / 2", Link::kIbss, 22, {{1, 0, 8}, {1, 3, 16}}, false},
      {"L = 8 is above H = 15 / 2", Link::kIbss, 22, {{1, 1, 8}, {1, 2, 5}, {1, 3, 10}}, true},
      {"counted per station: 4 and 4", Link::kIbss, 22, {{1, 0, 4}, {2, 0, 4}}, false},
      {"OFDM frames are not counted", Link::kIbss, 22, {{1, 4, 20}, {1, 0, 7}}, false},
      {"an IBSS counts no From-DS frame", Link::kIbss, 22, {{1, 0, 20, kFromDs}}, false},
      {"an IBSS counts no To-DS frame", Link::kIbss, 22, {{1, 0, 20, kToDs}}, false},
      {"group destinations are not counted", Link::kIbss, 22, {{1, 0, 20, kNoDs, kData, true}}, false},
      {"beacons are not counted", Link::kIbss, 22, {{1, 0, 20, kNoDs, kBeacon}}, false},
      {"infrastructure: From-DS frames", Link::kInfrastructure, 22, {{1, 0, 8, kFromDs}}, true},
      {"infrastructure counts no frame without From-DS", Link::kInfrastructure, 22, {{1, 0, 20}}, false},
      {"no link, nothing counted", Link::kNone, 22, {{1, 0, 20, kFromDs}, {1, 0, 20}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Start(c.link, c.dataRate);
    for (const Heard& h : c.heard) Receive(h);
    // Linked only after the frames, so that the check itself may run.
    if (c.link == Link::kNone) adapter_->IbssLinkUp = 1;
    HalProtectionTimerCallback(adapter_);
    EXPECT_EQ(FellBack(), c.fallBack);
    if (!c.fallBack) {
      EXPECT_EQ(adapter_->OwnCapability, kCapabilityShortPreamble);
      EXPECT_EQ(adapter_->PreambleState, 3);
      EXPECT_EQ(adapter_->ProtectionLongPreamble, 0);
      EXPECT_EQ(counts.surveysConnectingAfter, 0u);
    } else if (c.link == Link::kIbss) {
      EXPECT_EQ(adapter_->OwnCapability & kCapabilityShortPreamble, 0);
      EXPECT_EQ(adapter_->BeaconUseProtection, 1);
      EXPECT_EQ(counts.beaconsBuilt, 1u);
      EXPECT_EQ(counts.beaconingStarts, 1u);
      EXPECT_EQ(counts.disconnects, 0u);
    } else {
      EXPECT_EQ(adapter_->PreambleState, 1);
      EXPECT_EQ(adapter_->ProtectionLongPreamble, 1);
      EXPECT_EQ(counts.disconnects, 1u);
      EXPECT_EQ(counts.surveysConnectingAfter, 1u);
      EXPECT_EQ(counts.beaconsBuilt, 0u);
    }
  }
}

TEST_F(ProtectionTest, EveryCheckStartsTheCountsAgain) {
  // Counts gathered at 54 Mb/s are cleared by that check: they do not add
  // to the next window's.
  Start(Link::kIbss, 108);
  Receive({1, 0, 5});
  HalProtectionTimerCallback(adapter_);
  adapter_->DataRate = 22;
  Receive({1, 0, 5});
  HalProtectionTimerCallback(adapter_);
  EXPECT_FALSE(FellBack());
  // Cleared on a link change: nothing is left for the check.
  Receive({1, 0, 8});
  HalClearStationRxRates(adapter_);
  HalProtectionTimerCallback(adapter_);
  EXPECT_FALSE(FellBack());
  // Without the short preamble in the own capability there is no check
  // (and nothing to fall back from).
  Start(Link::kIbss, 22, 0);
  Receive({1, 0, 20});
  HalProtectionTimerCallback(adapter_);
  EXPECT_FALSE(FellBack());
  // Several stations asking for it make one fallback.
  Start(Link::kIbss, 22);
  Receive({1, 0, 9});
  Receive({2, 0, 9});
  HalProtectionTimerCallback(adapter_);
  EXPECT_EQ(counts.beaconsBuilt, 1u);
}

TEST_F(ProtectionTest, SixtyFiveStationsFillTheSixtyFourSlots) {
  Start(Link::kIbss, 22);
  // 64 senders take every slot with one frame each; the 65th is not
  // counted, however often it is heard.
  for (unsigned s = 0; s < kStationRxSlots; ++s) Receive({UCHAR(s), 3, 1});
  Receive({200, 0, 20});
  HalProtectionTimerCallback(adapter_);
  EXPECT_FALSE(FellBack());
  // A known sender still counts.
  Receive({7, 0, 8});
  HalProtectionTimerCallback(adapter_);
  EXPECT_TRUE(FellBack());
}

std::atomic<unsigned> checks{0};
void CheckTick(PVOID, PVOID, PVOID, PVOID) { ++checks; }

TEST_F(ProtectionTest, CheckRunsEverySecond) {
  Start(Link::kIbss, 22);
  PNDIS_MINIPORT_TIMER timer = &adapter_->Timers[static_cast<size_t>(TimerId::Protection)];
  NdisMInitializeTimer(timer, nullptr, CheckTick, adapter_);
  checks = 0;
  HalStartProtectionTimer(adapter_);
  kernel::Clock::Get().SleepFor(3000 * kernel::Clock::kMillisecond + 1);
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(timer, &cancelled);
  EXPECT_EQ(checks.load(), 3u);
}

}  // namespace
}  // namespace hal_testing
