// The baseband's false alarms and CCA counter from the noise on the channel.
#include <gtest/gtest.h>

#include "machine/baseband/baseband.h"

namespace machine {
namespace {

// Both tests pass time in as plain microsecond numbers, so the expected counts are exact and
// nothing waits. The first takes the false alarms twice around a chosen interval, with noise and
// thresholds set beforehand; the second moves the CCA restart point and noise level between
// readings.
TEST(BasebandNoise, FalseAlarmsFollowNoiseGainRowAndCckLevel) {
  struct Case {
    const char* why;
    int noiseDbm;
    uint8_t gainRow;   // OFDM 0x0D
    uint8_t cckLevel;  // CCK 0x41
    uint64_t us;       // since the last take
    uint32_t ofdm, cck;
  };
  // Fourth row: 10 dB * 200 * 1 s = 2000, shifted right by 7 - 2 = 5, gives 62.
  const Case cases[] = {
      {"quiet channel", -100, 0x23, 0x8D, 1000000, 0, 0},
      {"10 dB of noise for 1 s at the lowest row and level", -90, 0x23, 0x8D, 1000000, 2000, 1000},
      {"a row step halves OFDM", -90, 0x33, 0x8D, 1000000, 1000, 1000},
      {"the top row", -90, 0x73, 0x8D, 1000000, 62, 1000},
      {"each CCK level step halves CCK", -90, 0x23, 0xAD, 1000000, 2000, 250},
      {"half a second", -80, 0x23, 0x9D, 500000, 2000, 500},
      {"the counts stop at their top", -40, 0x23, 0x8D, 100000000, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Baseband bb;
    bb.SetRegister(BasebandBlock::kOfdm, 0x0D, c.gainRow);
    bb.SetRegister(BasebandBlock::kCck, 0x41, c.cckLevel);
    bb.SetNoiseDbm(c.noiseDbm);
    // Discards the count so far and starts the interval at 1000 us.
    bb.TakeFalseAlarms(1000);
    const uint32_t counter = bb.TakeFalseAlarms(1000 + c.us);
    EXPECT_EQ(counter >> 16, c.ofdm);
    EXPECT_EQ(counter & 0xFFFF, c.cck);
    EXPECT_EQ(bb.TakeFalseAlarms(1000 + c.us), 0u) << "taking clears";
  }
}

TEST(BasebandNoise, CcaCounterCountsBusySlotsFromItsRestart) {
  Baseband bb;
  bb.SetNoiseDbm(-90);
  bb.RestartCcaCounter(0);
  EXPECT_EQ(bb.CcaCount(50000), 0);
  bb.SetNoiseDbm(-70);
  // The same 50000 us now count in full, 50000 / 100 = 500, though the noise rose only after the
  // restart.
  EXPECT_EQ(bb.CcaCount(50000), 500);
  bb.RestartCcaCounter(40000);
  EXPECT_EQ(bb.CcaCount(50000), 100);
  // 100000 slots would be due, so the cap shows.
  EXPECT_EQ(bb.CcaCount(40000 + 10000000), 0x7FFF);
}

}  // namespace
}  // namespace machine
