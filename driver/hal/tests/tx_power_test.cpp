// TX power per RF chip type: the gain step table and filters of the
// single-band chips, the dual-band chip's clamps and signal raise, the
// channel's bytes, and the rate-dependent offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/hal/tests/radio_bench.h"
#include "driver/hal/tests/stand_ins.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/tx/tx_power_tracking.h"

namespace hal_testing {
namespace {

using machine::BasebandBlock;

std::vector<uint8_t> CckFilter(RadioFunction& bench) {
  std::vector<uint8_t> taps;
  for (uint8_t r = 0x44; r <= 0x4B; ++r) taps.push_back(bench.baseband.Register(BasebandBlock::kCck, r));
  return taps;
}

TEST_F(RadioTest, GainIndicesPerRfType) {
  struct Case {
    const char* why;
    UCHAR type;
    ULONG revision;
    UCHAR b2ndCut, tpc, signalClass;
    bool ofdm;
    UCHAR index;
    UCHAR channel;  // being programmed
    UCHAR gain;     // 0x9D or 0x9E
    std::vector<uint8_t> filter;  // CCK 0x44-0x4B, or OFDM 0x05 and 0x07
  };
  const Case cases[] = {
      {"OFDM 40 is capped at 35: step 126 halved, filter F[5]", RfZpx6B01, kChipRevision01000200,
       0, 0, 0, true, 40, 1, 63, {0xE4, 0xE4}},
      {"a strong signal takes 10 off; 8 becomes 0", RfZpx6B01, kChipRevision01000200, 0, 1, 2,
       true, 8, 1, 1, {0x80, 0x80}},
      {"the 2C chip does not halve; CCK row 13 % 6", RfZpx6B01, kChipRevision01000100, 1, 0, 0,
       false, 13, 1, 14, {0x1B, 0x1A, 0x17, 0x13, 0x0E, 0x09, 0x04, 0x02}},
      {"channel 14's CCK row", RfZpx6B01, kChipRevision01000100, 1, 0, 0, false, 13, 14, 14,
       {0x1B, 0x1A, 0x17, 0x0E, 0, 0, 0, 0}},
      {"v2: fixed CCK filter, index capped at 35", RfZpx6B01v2, kChipRevision01000200, 0, 0, 0,
       false, 50, 1, 35, {0x36, 0x35, 0x2E, 0x25, 0x1C, 0x12, 0x09, 0x04}},
      {"dual band: CCK clamped to 47", RfZpx6B02, kChipRevision01000200, 0, 0, 0, false, 50, 1, 47,
       {}},
      {"dual band: OFDM at least 3", RfZpx6B02, kChipRevision01000200, 0, 0, 0, true, 1, 1, 3, {}},
      {"dual band: a medium signal adds 5", RfZpx6B02, kChipRevision01000200, 0, 1, 1, true, 20, 1,
       25, {}},
      {"dual band: a strong signal adds 10, up to 31", RfZpx6B02, kChipRevision01000200, 0, 1, 2,
       true, 25, 1, 31, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RadioFunction& bench = Board(c.type, c.revision);
    adapter_->b2ndCut = c.b2ndCut;
    adapter_->TransmitPowerControl = c.tpc;
    adapter_->SignalLevelClass = c.signalClass;
    adapter_->TxPowerChannel = c.channel;
    if (c.ofdm) {
      HalSetOfdmTxPower(adapter_, c.index);
      EXPECT_EQ(bench.bytes[RegTxGainOfdm], c.gain);
      if (!c.filter.empty()) {
        EXPECT_EQ(bench.baseband.Register(BasebandBlock::kOfdm, 0x05), c.filter[0]);
        EXPECT_EQ(bench.baseband.Register(BasebandBlock::kOfdm, 0x07), c.filter[1]);
      }
    } else {
      HalSetCckTxPower(adapter_, c.index);
      EXPECT_EQ(bench.bytes[RegTxGainCck], c.gain);
      if (!c.filter.empty()) {
        EXPECT_EQ(CckFilter(bench), c.filter);
      }
    }
    Again();
  }
}

// The channel's EEPROM bytes reach the gain registers, and the rate's
// offsets add to them (MAX2825: 22 in mode 4 is CCK +4, OFDM +22 as 18 is
// the first threshold not above it; rate 2 leaves the OFDM offset).
TEST_F(RadioTest, ChannelBytesAndRateOffsets) {
  RadioFunction& bench = Board(RfMaxim2825, kChipRevision01000200);
  adapter_->RateDependentTxPower = 1;
  for (UCHAR ch = 1; ch <= 14; ++ch) adapter_->CckTxPower[ch - 1] = UCHAR(10 + ch);
  for (UCHAR ch = 1; ch <= 161; ++ch) adapter_->OfdmTxPower[ch] = UCHAR(ch / 2 + 1);
  HalApplyChannelTxPower(adapter_, 6);
  EXPECT_EQ(bench.bytes[RegTxGainCck], 16);
  EXPECT_EQ(bench.bytes[RegTxGainOfdm], 4);
  bench.bytes[RegTxGainCck] = 0;
  HalApplyChannelTxPower(adapter_, 40);  // 5 GHz: OFDM only
  EXPECT_EQ(bench.bytes[RegTxGainCck], 0);
  EXPECT_EQ(bench.bytes[RegTxGainOfdm], 21);
  adapter_->HomeChannel = 6;
  adapter_->CurrentWirelessMode = kWirelessModeG;
  HalSetRateTxPower(adapter_, 22 | 0x80);
  EXPECT_EQ(adapter_->RateCckOffset, 4);
  EXPECT_EQ(adapter_->RateOfdmOffset, 22);
  EXPECT_EQ(bench.bytes[RegTxGainCck], 16 + 4);
  EXPECT_EQ(bench.bytes[RegTxGainOfdm], 4 + 22);
  adapter_->RateOfdmOffset = 7;
  HalSetRateTxPower(adapter_, 2);
  EXPECT_EQ(adapter_->RateCckOffset, 4);
  EXPECT_EQ(adapter_->RateOfdmOffset, 7);
  adapter_->CurrentWirelessMode = kWirelessMode5GHz;
  HalSetRateTxPower(adapter_, 48);
  EXPECT_EQ(adapter_->RateOfdmOffset, 39);
  // An offset that would take the byte past 255 saturates.
  adapter_->OfdmTxPower[6] = 240;
  HalApplyRateTxPower(adapter_, 0, 39);
  EXPECT_EQ(bench.bytes[RegTxGainOfdm], 255);
  // The reset clears the offsets and applies the bare bytes.
  HalResetRateTxPower(adapter_);
  EXPECT_EQ(adapter_->RateOfdmOffset, 0);
  EXPECT_EQ(bench.bytes[RegTxGainOfdm], 240);
  EXPECT_EQ(adapter_->CckPowerRegistersLoaded, 1);
  EXPECT_EQ(bench.baseband.Register(BasebandBlock::kCck, 0x44), 0x22);
}

}  // namespace
}  // namespace hal_testing

namespace hal_testing {
namespace {

// A tracking step with nothing sent since the last one sends a null-data
// frame to the BSS instead of reading the meter: frame control 0x48 with
// To-DS, the BSSID, the own address and the BSSID again (a To-DS frame's
// destination is the access point itself), at the data rate after an OFDM
// frame, else at the management rate.
TEST_F(RadioTest, TrackingProbesTheBssWhenNothingWasSent) {
  const UCHAR bssid[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
  const UCHAR own[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  for (UCHAR ofdm : {1, 0}) {
    SCOPED_TRACE(ofdm ? "after an OFDM frame" : "after a CCK frame");
    Board(RfZpx6B02, kChipRevision01000100);
    counts = {};
    std::vector<UCHAR> storage(2400, 0);  // duration and sequence are the send path's
    MgmtFrameBuffer buffer{};
    buffer.Virtual = storage.data();
    counts.freeFrame = &buffer;
    std::memcpy(adapter_->CurrentBssid, bssid, 6);
    std::memcpy(adapter_->CurrentAddress, own, 6);
    adapter_->AveragedSignalStrength = 50;
    adapter_->TrackingState = kTrackingMeasuring;
    adapter_->LastFrameOfdm = ofdm;
    HalTxPowerTrackingStep(adapter_);
    ASSERT_EQ(counts.framesSent.size(), 1u);
    const std::vector<UCHAR> expected = {0x48, 0x01, 0,    0,    0x02, 0xAA, 0xBB, 0xCC,
                                         0xDD, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                                         0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0,    0};
    EXPECT_EQ(counts.framesSent[0].first, expected);
    EXPECT_EQ(counts.framesSent[0].second, ofdm == 1);
    // A frame went out since: the step reads the meter and sends nothing.
    ++adapter_->TrackingTxCount;
    HalTxPowerTrackingStep(adapter_);
    EXPECT_EQ(counts.framesSent.size(), 1u);
  }
}

}  // namespace
}  // namespace hal_testing
