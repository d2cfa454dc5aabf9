// The radio's closed loops on the adapter card: the gain control follows the
// false alarms the baseband counts from the noise on the channel and comes
// back when the channel is quiet again; TX power tracking steers the OFDM
// gain until the chip's thermal meter meets the channel's EEPROM byte, and
// follows a change of the card's temperature.
#include <gtest/gtest.h>

#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_defaults.h"
#include "driver/hal/tests/radio_card_bench.h"
#include "driver/hal/tx/tx_power_tracking.h"
#include "driver/hal/channel/wireless_mode.h"
#include "platform/kernel/clock/clock.h"

namespace hal_testing {
namespace {

using kernel::Clock;

void OnMachineClock(machine::AdapterCard& card) {
  card.Chip().SetTsfSource([] { return Clock::Get().Now() / Clock::kMicrosecond; });
}

// With -60 dBm of noise the baseband counts 8000 OFDM false alarms a second
// at the lowest gain rows, half as many per row step (0x33 at index 4, up
// to 0x73 from index 8). Hang checks every 2 s: 1792 or more raise the
// index at once, above 512 twice; at index 8 the count (500) stays below
// 512. The CCK count rises the CCK level to its top. Quiet again, ten
// quiet checks lower the index by one, down to 4.
TEST_F(RadioCardTest, GainFollowsTheNoiseAndComesBack) {
  PlugCard(RfZpx6B01, 5, kChipRevision01000200);
  OnMachineClock(*card_);
  HalInitRadioDefaults(adapter_);
  adapter_->DIG = 1;
  adapter_->LinkUp = 1;
  adapter_->SignalStrength = 50;
  adapter_->AveragedSignalStrength = 50;
  HalSetInitialGain(adapter_, 4);
  HalSetCckCsThreshold(adapter_, 2);
  auto checks = [&](unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      Clock::Get().SleepFor(2 * Clock::kSecond);
      HalDynamicInitialGain(adapter_);
    }
  };
  checks(1);  // the counts since power-on are not a 2 s window: start clean
  adapter_->DigSkip = 0;
  HalSetInitialGain(adapter_, 4);
  card_->BasebandPart().SetNoiseDbm(-60);
  checks(20);
  EXPECT_EQ(adapter_->InitialGainIndex, 8);
  EXPECT_EQ(adapter_->CckCsLevel, 4);
  EXPECT_EQ(card_->BasebandPart().Register(machine::BasebandBlock::kOfdm, 0x0D), 0x73);
  EXPECT_EQ(card_->BasebandPart().Register(machine::BasebandBlock::kCck, 0x41), 0xBD);
  card_->BasebandPart().SetNoiseDbm(-100);
  checks(60);
  EXPECT_EQ(adapter_->InitialGainIndex, 4);
  EXPECT_EQ(card_->BasebandPart().Register(machine::BasebandBlock::kOfdm, 0x0D), 0x33);
  EXPECT_EQ(card_->GetTrace().Count(machine::TraceKind::kProtectedWrite), 0u);
}

// The thermal meter reads the card's temperature less the OFDM gain index.
// Channel 36's EEPROM byte 16 is the target; from the start index 8 at a
// reading of 30 the loop raises the gain until 30 - gain = 16. Warmed to
// 34, the settled loop restarts after more than six readings off by more
// than one and settles at 18.
TEST_F(RadioCardTest, TxPowerTrackingFollowsTheThermalMeter) {
  PlugCard(RfZpx6B02, 4, kChipRevision01000100);
  HalInitRadioDefaults(adapter_);
  adapter_->TxPowerTracking = 1;
  adapter_->TransmitPowerControl = 0;
  adapter_->AveragedSignalStrength = 50;
  adapter_->OfdmTxPower[36] = 16;
  adapter_->HomeChannel = 36;
  adapter_->LastFrameOfdm = 1;
  card_->Chip().SetThermalMeter(30);
  HalProgramWirelessMode(adapter_, kWirelessMode5GHz);
  HalSwitchChannel(adapter_, 36);
  EXPECT_EQ(card_->Chip().Read(0x9E, 1), 8u);
  auto steps = [&](unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      ++adapter_->TrackingTxCount;  // a frame went out since the last step
      HalTxPowerTrackingStep(adapter_);
    }
  };
  steps(3 * 8);
  EXPECT_EQ(card_->Chip().Read(0x9E, 1), 14u);
  EXPECT_EQ(adapter_->TrackedOfdmIndex, 14);
  EXPECT_EQ(adapter_->TrackingState, kTrackingSettled);
  card_->Chip().SetThermalMeter(34);
  steps(3 * 7);
  EXPECT_EQ(adapter_->TrackingState, kTrackingMeasuring);
  steps(3 * 5);
  EXPECT_EQ(card_->Chip().Read(0x9E, 1), 18u);
  EXPECT_EQ(adapter_->TrackingState, kTrackingSettled);
  EXPECT_EQ(card_->GetTrace().Count(machine::TraceKind::kProtectedWrite), 0u);
}

}  // namespace
}  // namespace hal_testing
