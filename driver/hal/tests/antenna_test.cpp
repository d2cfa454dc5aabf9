// Antenna diversity: the antenna programming per RF chip type, the switch
// on transmit failures and the trials, the one-second evaluation, and the
// dead-zone check with its events.
#include <gtest/gtest.h>

#include <vector>

#include "driver/hal/signal/antenna.h"
#include "driver/hal/radio_defaults.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

using machine::BasebandBlock;

std::vector<ULONG> Reasons(AdapterContext* a) {
  std::vector<ULONG> reasons;
  for (ULONG i = 0; i < a->EventLog.TotalCount && i < kEventRingRecords; ++i) {
    reasons.push_back(a->EventLog.Records[i].ReasonId);
  }
  return reasons;
}

TEST_F(RadioTest, AntennaProgrammingPerRfType) {
  struct Case {
    const char* why;
    UCHAR type;
    UCHAR wyx;
    UCHAR to;  // the antenna switched to
    UCHAR cck10, ofdm26, txAntenna;
  };
  const Case cases[] = {
      {"MAX2825 to 1", RfMaxim2825, 0, 1, 0x93, 0x90, 0},
      {"MAX2825 to 0", RfMaxim2825, 0, 0, 0xD3, 0x10, 3},
      {"single band to 1", RfZpx6B01, 0, 1, 0x9B, 0x90, 3},
      {"single band v2 to 0", RfZpx6B01v2, 0, 0, 0xDB, 0x10, 0},
      {"dual band to 1, board 2", RfZpx6B02, 2, 1, 0x13, 0x90, 0},
      {"dual band to 0, board 8", RfZpx6B02, 8, 0, 0x53, 0x10, 3},
      {"dual band to 1, board 3", RfZpx6B02, 3, 1, 0x13, 0x90, 3},
      {"dual band to 0, board 5", RfZpx6B02, 5, 0, 0x53, 0x10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RadioFunction& bench = Board(c.type, kChipRevision01000200);
    adapter_->WyxBoardVersion = c.wyx;
    adapter_->CurrentAntenna = c.to ^ 1;
    adapter_->AntennaTxFailures = 2;
    adapter_->SignalStrength = 70;
    adapter_->AveragedSignalStrength = 70;
    bench.baseband.SetRegister(BasebandBlock::kCck, 0x10, c.to == 1 ? 0x53 : 0x13);
    HalSwitchAntenna(adapter_);
    EXPECT_EQ(adapter_->CurrentAntenna, c.to);
    EXPECT_EQ(bench.baseband.Register(BasebandBlock::kCck, 0x10), c.cck10);
    EXPECT_EQ(bench.baseband.Register(BasebandBlock::kOfdm, 0x26), c.ofdm26);
    EXPECT_EQ(bench.bytes[RegTxAntenna], c.txAntenna);
    EXPECT_EQ(adapter_->SignalStrength, -1);
    EXPECT_EQ(adapter_->AveragedSignalStrength, -1);
    EXPECT_EQ(adapter_->AntennaTxFailures, 0u);
    ASSERT_EQ(Reasons(adapter_), std::vector<ULONG>{16});
    EXPECT_EQ(adapter_->EventLog.Records[0].Category, 2u);
    EXPECT_EQ(adapter_->EventLog.Records[0].OldValue, c.to);
  }
  // Another RF type only toggles the stored antenna and logs.
  RadioFunction& bench = Board(RfGct, kChipRevision01000200);
  HalSwitchAntenna(adapter_);
  EXPECT_EQ(adapter_->CurrentAntenna, 1);
  EXPECT_EQ(bench.bytes[RegTxAntenna], 0);
  EXPECT_EQ(Reasons(adapter_), std::vector<ULONG>{16});
}

class AntennaTest : public RadioTest {
 protected:
  void SetUp() override {
    RadioTest::SetUp();
    Board(RfZpx6B01, kChipRevision01000200);
    adapter_->AntennaDiversitySupported = TRUE;
    adapter_->SoftwareAntennaDiversity = 1;
    adapter_->AntennaDiversityForDeadAngle = 1;
    adapter_->MinADCheckPeriod = 5;
    adapter_->MaxADCheckPeriod = 10;
    adapter_->AntennaCheckPeriod = 5;
    adapter_->LinkUp = 1;
    HalInitRadioDefaults(adapter_);
  }
};

TEST_F(AntennaTest, TransmitFailuresSwitchTheAntenna) {
  for (int i = 0; i < 2; ++i) HalAntennaOnTxFailure(adapter_);
  HalAntennaOnTxSuccess(adapter_);
  for (int i = 0; i < 2; ++i) HalAntennaOnTxFailure(adapter_);
  EXPECT_EQ(adapter_->CurrentAntenna, 0);
  HalAntennaOnTxFailure(adapter_);
  EXPECT_EQ(adapter_->CurrentAntenna, 1);
  // Failed trials: each switches back and doubles the period up to the
  // maximum; the eighth stops the evaluation until a third failure in a
  // row resets it.
  for (int trial = 1; trial <= 8; ++trial) {
    adapter_->AntennaTrialPending = 1;
    HalAntennaOnTxFailure(adapter_);
    EXPECT_EQ(adapter_->AntennaTrialPending, 0);
  }
  EXPECT_EQ(adapter_->AntennaCheckPeriod, kAntennaCheckStopped);
  for (int i = 0; i < 3; ++i) HalAntennaOnTxFailure(adapter_);
  EXPECT_EQ(adapter_->AntennaCheckPeriod, 5u);
  EXPECT_EQ(adapter_->AntennaFailedTrials, 0u);
}

TEST_F(AntennaTest, EvaluationTriesTheOtherAntennaAndKeepsTheBetterOne) {
  USHORT& stored = adapter_->AntennaThresholds[RfZpx6B01];
  stored = 55;
  adapter_->AntennaFramesSinceTick = 1;
  adapter_->AntennaEvaluating = 0;
  // Ticks up to the period with a signal not above the stored average: a
  // trial starts on the other antenna.
  adapter_->AveragedSignalStrength = 50;
  for (int i = 0; i < 6; ++i) {
    adapter_->AntennaFramesSinceTick = 1;
    HalAntennaDiversityTimerCallback(adapter_);
  }
  EXPECT_EQ(adapter_->AntennaTrialPending, 1);
  EXPECT_EQ(adapter_->CurrentAntenna, 1);
  // The other antenna is worse: back, period doubled.
  adapter_->AveragedSignalStrength = 40;
  adapter_->AntennaFramesSinceTick = 1;
  HalAntennaDiversityTimerCallback(adapter_);
  EXPECT_EQ(adapter_->CurrentAntenna, 0);
  EXPECT_EQ(adapter_->AntennaCheckPeriod, 10u);
  EXPECT_EQ(stored, 45);
  // A signal clearly above the stored average raises it, never above 60.
  adapter_->AveragedSignalStrength = 100;
  for (int i = 0; i < 11; ++i) {
    adapter_->AntennaFramesSinceTick = 1;
    HalAntennaDiversityTimerCallback(adapter_);
  }
  EXPECT_EQ(stored, 60);
  EXPECT_EQ(adapter_->CurrentAntenna, 0);
  EXPECT_EQ(adapter_->AntennaCheckPeriod, 5u);
  // With the chip-maker AP flag the evaluation never switches.
  adapter_->ChipMakerAp = 1;
  adapter_->AntennaFramesSinceTick = 0;
  for (int i = 0; i < 20; ++i) HalAntennaDiversityTimerCallback(adapter_);
  EXPECT_EQ(adapter_->CurrentAntenna, 0);
  EXPECT_FALSE(HalRestartAntennaDiversity(adapter_));
}

TEST_F(AntennaTest, DeadZoneTriesTheOtherAntennaWhenErrorsPileUpOnAGoodSignal) {
  adapter_->AveragedSignalStrength = 70;
  auto errors = [&](unsigned n) {
    for (unsigned i = 0; i < n; ++i) HalDeadZoneAntennaCheck(adapter_);
  };
  errors(1);  // opens the window
  EXPECT_EQ(adapter_->DeadZoneState, 1);
  errors(21);  // counted while fewer than 100 good frames came in
  EXPECT_EQ(adapter_->DeadZoneState, 1);
  adapter_->DeadZoneGoodFrames = 100;
  errors(1);  // 22 errors over 100 good frames: above the ratio 20
  EXPECT_EQ(adapter_->DeadZoneState, 2);
  EXPECT_EQ(adapter_->CurrentAntenna, 1);
  EXPECT_EQ(adapter_->DeadZoneRetryRatio, 24u);
  errors(1);  // inspect timer armed
  EXPECT_EQ(adapter_->DeadZoneState, 3);
  adapter_->DeadZoneGoodFrames = 100;
  errors(1);  // few errors on the new antenna: confirmed
  EXPECT_EQ(adapter_->DeadZoneState, 0);
  EXPECT_EQ(adapter_->CurrentAntenna, 1);
  EXPECT_EQ(Reasons(adapter_), (std::vector<ULONG>{16, 17, 20}));
  // The window timer brings the ratio back to the floor.
  HalDeadZoneThresholdTimerCallback(adapter_);
  EXPECT_EQ(adapter_->DeadZoneRetryRatio, 20u);
  EXPECT_EQ(Reasons(adapter_).back(), 21u);
  // A weak signal on the new antenna sends it back early.
  adapter_->AveragedSignalStrength = 70;
  errors(1);
  errors(21);
  adapter_->DeadZoneGoodFrames = 100;
  errors(1);
  EXPECT_EQ(adapter_->CurrentAntenna, 0);
  errors(1);
  adapter_->AveragedSignalStrength = 60;
  adapter_->DeadZoneGoodFrames = 51;
  errors(1);
  EXPECT_EQ(adapter_->DeadZoneState, 0);
  EXPECT_EQ(adapter_->CurrentAntenna, 1);
  const std::vector<ULONG> reasons = Reasons(adapter_);
  ASSERT_GE(reasons.size(), 2u);
  EXPECT_EQ(reasons.back(), 16u);
  EXPECT_EQ(reasons[reasons.size() - 2], 22u);
}

}  // namespace
}  // namespace hal_testing
