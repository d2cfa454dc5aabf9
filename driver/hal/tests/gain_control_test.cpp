// Dynamic initial gain and the carrier-sense thresholds: the gain index and
// the CCK level follow the false-alarm counts in the steps the rules give
// and come back; the carrier-sense threshold follows the CCA counter
// within its bounds and logs each move.
#include <gtest/gtest.h>

#include <vector>

#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_defaults.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

using machine::BasebandBlock;

struct Check {
  ULONG ofdmFalseAlarms;  // high half of the counter
  ULONG cckFalseAlarms;   // low half
  UCHAR index;            // after the run
  UCHAR level;
};

struct DigCase {
  const char* why;
  UCHAR type;
  LONG signal;
  UCHAR index, level;  // at the start
  std::vector<Check> runs;
};

std::vector<Check> Repeat(unsigned n, Check c) { return std::vector<Check>(n, c); }
std::vector<Check> Join(std::vector<Check> a, const std::vector<Check>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(RadioTest, DigFollowsTheFalseAlarms) {
  const DigCase cases[] = {
      {"1793 OFDM false alarms raise the index at once; the next run only clears", RfZpx6B01, 50,
       4, 2, {{1793, 0, 5, 2}, {1793, 0, 5, 2}, {1793, 0, 6, 2}}},
      {"above 512 twice in a row raises it", RfZpx6B01, 50, 4, 2,
       {{600, 0, 4, 2}, {600, 0, 5, 2}}},
      {"a count between 37 and 512 takes a hit back", RfZpx6B01, 50, 4, 2,
       {{600, 0, 4, 2}, {100, 0, 4, 2}, {600, 0, 4, 2}, {600, 0, 5, 2}}},
      {"ten quiet runs lower it, never below 4", RfZpx6B01, 50, 5, 2,
       Join(Join(Repeat(9, {0, 0, 5, 2}), {{0, 0, 4, 2}, {0, 0, 4, 2}}),
            Repeat(10, {0, 0, 4, 2}))},
      {"type 9 stops at 11", RfZpx6B01, 50, 11, 2, {{2000, 0, 11, 2}, {2000, 0, 11, 2}}},
      {"type 11 stops at 7", RfZpx6B01v2, 50, 7, 2, {{2000, 0, 7, 2}, {2000, 0, 7, 2}}},
      {"type 10 needs two hits and stops at 4", RfZpx6B02, 50, 3, 2,
       {{2000, 0, 3, 2}, {2000, 0, 4, 2}, {2000, 0, 4, 2}, {2000, 0, 4, 2}, {2000, 0, 4, 2}}},
      {"no signal yet counts as weak: index 3, level 1", RfZpx6B01, -1, 6, 2,
       {{2000, 7, 3, 1}}},
      {"CCK false alarms twice raise the level", RfZpx6B01, 50, 4, 2,
       {{0, 5, 4, 2}, {0, 5, 4, 3}, {0, 5, 4, 3}, {0, 5, 4, 3}, {0, 5, 4, 4}}},
      {"from level 1 at index 3 the CCK rise takes the index to 4", RfZpx6B01, 50, 3, 1,
       {{0, 5, 3, 1}, {0, 5, 4, 2}}},
  };
  for (const DigCase& c : cases) {
    SCOPED_TRACE(c.why);
    RadioFunction& bench = Board(c.type, kChipRevision01000200);
    HalInitRadioDefaults(adapter_);
    adapter_->DIG = 1;
    adapter_->LinkUp = 1;
    adapter_->SignalStrength = c.signal;
    adapter_->AveragedSignalStrength = 50;
    adapter_->InitialGainIndex = c.index;
    adapter_->CckCsLevel = c.level;
    unsigned run = 0;
    for (const Check& k : c.runs) {
      const ULONG counter = k.ofdmFalseAlarms << 16 | k.cckFalseAlarms;
      for (unsigned i = 0; i < 4; ++i) bench.bytes[RegFalseAlarmCounter + i] = UCHAR(counter >> 8 * i);
      HalDynamicInitialGain(adapter_);
      EXPECT_EQ(adapter_->InitialGainIndex, k.index) << "run " << run;
      EXPECT_EQ(adapter_->CckCsLevel, k.level) << "run " << run;
      ++run;
    }
    Again();
  }
}

// The rows the index writes, per RF type.
TEST_F(RadioTest, GainRowsAndCckLevels) {
  struct Case {
    UCHAR type;
    UCHAR mode;
    UCHAR index;
    std::vector<std::pair<UCHAR, UCHAR>> ofdm;
  };
  const Case cases[] = {
      {RfZpx6B01, kWirelessModeG, 6, {{0x0D, 0x53}, {0x23, 0x60}, {0x1B, 0x73}, {0x1D, 0xC5}, {0x11, 0x03}}},
      {RfZpx6B01v2, kWirelessModeG, 4, {{0x0D, 0x33}, {0x21, 0x17}, {0x1B, 0x11}, {0x1D, 0xC5}, {0x11, 0x06}}},
      {RfZpx6B02, kWirelessMode5GHz, 3, {{0x0D, 0x53}, {0x21, 0x17}, {0x1B, 0x79}, {0x1D, 0xC5}}},
      {RfZpx6B02, kWirelessModeG, 3, {{0x0D, 0x53}, {0x21, 0x17}, {0x1B, 0x78}, {0x1D, 0xC5}}},
      {RfMaxim2825, kWirelessModeG, 7, {{0x0D, 0x73}, {0x19, 0x0F}, {0x1B, 0x4C}, {0x21, 0x37}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    RadioFunction& bench = Board(c.type, kChipRevision01000200);
    adapter_->CurrentWirelessMode = c.mode;
    HalSetInitialGain(adapter_, c.index);
    for (const auto& [reg, value] : c.ofdm) {
      EXPECT_EQ(bench.baseband.Register(BasebandBlock::kOfdm, reg), value) << std::hex << int(reg);
    }
    // An index beyond the type's rows writes nothing.
    bench.baseband.SetRegister(BasebandBlock::kOfdm, 0x0D, 0xEE);
    HalSetInitialGain(adapter_, 12);
    EXPECT_EQ(bench.baseband.Register(BasebandBlock::kOfdm, 0x0D), 0xEE);
    Again();
  }
  struct Level {
    UCHAR type;
    UCHAR level;
    UCHAR value;
  };
  for (const Level& l : {Level{RfZpx6B01, 0, 0xFF}, Level{RfZpx6B01, 1, 0x8D}, Level{RfZpx6B01, 2, 0x9D},
                         Level{RfZpx6B01v2, 2, 0x8A}, Level{RfZpx6B01, 3, 0xAD},
                         Level{RfZpx6B01, 4, 0xBD}, Level{RfZpx6B01, 9, 0x9D}}) {
    RadioFunction& bench = Board(l.type, kChipRevision01000200);
    HalSetCckCsThreshold(adapter_, l.level);
    EXPECT_EQ(adapter_->CckCsLevel, l.level);
    EXPECT_EQ(bench.baseband.Register(BasebandBlock::kCck, 0x41), l.value) << int(l.level);
  }
  // In mode 1 the level is stored but not written.
  RadioFunction& bench = Board(RfZpx6B02, kChipRevision01000100);
  adapter_->CurrentWirelessMode = kWirelessMode5GHz;
  bench.baseband.SetRegister(BasebandBlock::kCck, 0x41, 0x11);
  adapter_->CckCsLevel = 3;
  HalApplyCckThresholdLevel(adapter_);
  EXPECT_EQ(bench.baseband.Register(BasebandBlock::kCck, 0x41), 0x11);
}

// DCST: sums of the CCA counter over a period of three checks above 8000
// twice raise the threshold by one, below 5000 three times lower it; the
// bounds of the RF type hold, each move is event 28 and lands in OFDM 0x13.
TEST_F(RadioTest, CarrierSenseThresholdFollowsTheCcaCounter) {
  RadioFunction& bench = Board(RfZpx6B01, kChipRevision01000200);
  adapter_->bDCST = 1;
  adapter_->DCST_UpgradeThreshold = 8000;
  adapter_->DCST_FallbackThreshold = 5000;
  adapter_->DCST_UpgradeEvaluateTimes = 2;
  adapter_->DCST_FallbackEvaluateTimes = 3;
  adapter_->DCST_EvaluatePeriod = 3;
  adapter_->DcstCountdown = 3;
  adapter_->DcstThreshold = 155;
  auto periods = [&](unsigned n, USHORT count) {
    for (unsigned i = 0; i < 3 * n; ++i) {
      bench.bytes[RegCcaCounter] = UCHAR(count);
      bench.bytes[RegCcaCounter + 1] = UCHAR(count >> 8);
      HalDynamicCsThreshold(adapter_);
    }
  };
  periods(1, 3000);  // 9000: one hit
  EXPECT_EQ(adapter_->DcstThreshold, 155u);
  periods(1, 3000);
  EXPECT_EQ(adapter_->DcstThreshold, 156u);
  EXPECT_EQ(bench.baseband.Register(BasebandBlock::kOfdm, 0x13), 156);
  periods(4, 3000);
  EXPECT_EQ(adapter_->DcstThreshold, 157u);  // the upper bound of type 9
  periods(2, 1000);
  EXPECT_EQ(adapter_->DcstThreshold, 157u);
  periods(1, 1000);
  EXPECT_EQ(adapter_->DcstThreshold, 156u);
  periods(9, 1000);
  EXPECT_EQ(adapter_->DcstThreshold, 154u);  // the lower bound
  const EventRing& ring = adapter_->EventLog;
  ASSERT_EQ(ring.TotalCount, 5u);  // two raises, three lowerings
  const EventRecord& last = ring.Records[4];
  EXPECT_EQ(last.ReasonId, 28u);
  EXPECT_EQ(last.Category, 5u);
  EXPECT_EQ(last.OldValue, 155u);
  EXPECT_EQ(last.NewValue, 154u);
  // The restart request of a survey only restarts the counter.
  adapter_->DcstRestart = 1;
  HalDynamicCsThreshold(adapter_);
  EXPECT_EQ(adapter_->DcstRestart, 0);
  EXPECT_EQ(bench.Stored(RegCcaCounter, 2), 0x8000u);
  // The dual-band chip does not take part.
  Board(RfZpx6B02, kChipRevision01000100);
  adapter_->DcstThreshold = 155;
  HalRaiseCsThreshold(adapter_);
  HalLowerCsThreshold(adapter_);
  EXPECT_EQ(adapter_->DcstThreshold, 155u);
}

}  // namespace
}  // namespace hal_testing
