// Channel switching on the adapter card: for every RF chip type and every
// channel of every channel plan the type's modes allow, the RF chip model
// derives from its synthesizer words the channel's centre frequency, which
// the test computes by the 802.11 rule (2407 + 5n MHz, 2484 MHz for
// channel 14, 5000 + 5n MHz); the chip model records no protected write on
// the way.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "driver/hal/signal/antenna.h"
#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/rate/erp.h"
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/led_setup.h"
#include "driver/hal/channel/link_parameters.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/rf/rf_init.h"
#include "driver/hal/tests/radio_card_bench.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/channel/wireless_mode.h"
#include "platform/kernel/clock/clock.h"

namespace hal_testing {
namespace {

// The 802.11 centre frequency of a channel number.
double StandardCentreMhz(unsigned channel) {
  if (channel == 14) return 2484.0;
  if (channel < 14) return 2407.0 + 5.0 * channel;
  return 5000.0 + 5.0 * channel;
}

struct TypeCase {
  UCHAR type;
  unsigned revisionCode;  // TX configuration revision code of the MAC chip
  ULONG revision;
  std::vector<UCHAR> modes;
  bool tunes;  // the Parts give the type no synthesizer words at all: false
};

// The shifter-only chips (types 1-4 and 7) run on the shifter revision, the
// others on a bit-banged one.
const TypeCase kTypes[] = {
    {RfType1, 2, kChipRevision00000100, {kWirelessModeB}, true},
    {RfRfmd, 2, kChipRevision00000100, {kWirelessModeB}, true},
    {RfPhilips, 2, kChipRevision00000100, {kWirelessModeB}, true},
    {RfMaxim, 2, kChipRevision00000100, {kWirelessModeB}, true},
    {RfGct, 5, kChipRevision01000200, {kWirelessModeB}, true},
    {RfRfmd2, 5, kChipRevision01000200, {kWirelessModeB}, true},
    {RfMaxim2822, 2, kChipRevision00000100, {kWirelessModeB}, false},
    {RfMaxim2825, 5, kChipRevision01000200, {kWirelessModeG, kWirelessMode5GHz}, true},
    {RfZpx6B01, 5, kChipRevision01000200, {kWirelessModeG}, true},
    {RfZpx6B02, 4, kChipRevision01000100, {kWirelessModeG, kWirelessMode5GHz}, true},
    {RfZpx6B01v2, 5, kChipRevision01000200, {kWirelessModeG}, true},
};

TEST_F(RadioCardTest, EveryChannelOfEveryPlanTunesToItsCentreFrequency) {
  for (const TypeCase& t : kTypes) {
    PlugCard(t.type, t.revisionCode, t.revision);
    machine::RfModel& rf = *card_->Rf();
    unsigned switched = 0;
    for (USHORT plan = 0; plan < kChannelPlanCount; ++plan) {
      for (UCHAR mode : t.modes) {
        adapter_->ChannelPlan = plan;
        HalSetWirelessMode(adapter_, mode, 0);
        for (UCHAR i = 0; i < adapter_->AllowedChannelCount; ++i) {
          const UCHAR channel = adapter_->AllowedChannelList[i];
          SCOPED_TRACE(testing::Message() << "RF type " << int(t.type) << ", plan " << plan
                                          << ", mode " << int(mode) << ", channel "
                                          << int(channel));
          HalSwitchChannel(adapter_, channel);
          ++switched;
          EXPECT_EQ(adapter_->TunedChannel, channel);
          if (!t.tunes) {
            EXPECT_EQ(rf.CentreFrequencyMhz(), std::nullopt);
            continue;
          }
          ASSERT_TRUE(rf.CentreFrequencyMhz().has_value());
          EXPECT_NEAR(*rf.CentreFrequencyMhz(), StandardCentreMhz(channel), 0.01);
          EXPECT_EQ(rf.Band(), channel > 14 ? machine::RfBand::k5GHz : machine::RfBand::k24GHz);
          EXPECT_EQ(rf.TunedChannel(), channel);
        }
      }
    }
    EXPECT_GT(switched, 0u);
    EXPECT_EQ(card_->GetTrace().Count(machine::TraceKind::kProtectedWrite), 0u) << int(t.type);
    Unplug();
  }
}

// Every radio path after the bring-up, on each RF chip type's card: the
// wireless mode and a channel, the ERP slot time, the LED set-up, the gain
// rows and CCK level, the antenna switch, TX power per rate and the link
// parameters around a mode change. The chip traces nothing (no protected
// write while locked, no register it lacks or reached on the wrong page),
// the baseband drops no write and the RF chip refuses no word.
TEST_F(RadioCardTest, RadioPathsKeepTheChipsWriteRules) {
  // A beacon with Short Slot Time and an ERP element asking for protection.
  std::vector<UCHAR> beacon(36, 0);
  beacon[0] = 0x80;
  beacon[35] = 0x04;
  beacon.insert(beacon.end(), {42, 1, 0x03});
  for (const TypeCase& t : kTypes) {
    SCOPED_TRACE(testing::Message() << "RF type " << int(t.type));
    PlugCard(t.type, t.revisionCode, t.revision);
    size_t rejected = 0, dropped = 0;
    card_->Rf()->SetTrace([&](const machine::RfTraceEvent& e) {
      rejected += e.kind == machine::RfTraceEvent::Kind::kRejected;
    });
    card_->BasebandPart().SetTrace([&](const machine::BasebandAccess& a) {
      dropped += a.kind == machine::BasebandAccess::Kind::kDroppedWrite;
    });
    HalSetWirelessMode(adapter_, t.modes.back(), 0);
    ASSERT_GT(adapter_->AllowedChannelCount, 0);
    HalSwitchChannel(adapter_, adapter_->AllowedChannelList[0]);
    HalApplyErpInformation(adapter_, beacon.data(), ULONG(beacon.size()));
    PNDIS_MINIPORT_TIMER led = &adapter_->Timers[static_cast<size_t>(TimerId::LedBlink)];
    NdisMInitializeTimer(led, nullptr, [](PVOID, PVOID, PVOID, PVOID) {}, adapter_);
    HalInitLed(adapter_);
    BOOLEAN cancelled = FALSE;
    NdisMCancelTimer(led, &cancelled);
    HalSetInitialGain(adapter_, 5);
    HalSetCckCsThreshold(adapter_, 3);
    HalSwitchAntenna(adapter_);
    HalSetRateTxPower(adapter_, 108);
    HalSetRateTxPower(adapter_, 2);
    HalSaveLinkParameters(adapter_);
    HalSetWirelessMode(adapter_, t.modes.front(), 0);
    HalRestoreLinkParameters(adapter_, 3);
    for (const machine::TraceEvent& e : card_->GetTrace().Events()) {
      ADD_FAILURE() << machine::TraceKindName(e.kind) << " at 0x" << std::hex << e.offset << ", "
                    << std::dec << e.width << " bytes" << (e.write ? " written" : " read");
    }
    EXPECT_EQ(rejected, 0u);
    EXPECT_EQ(dropped, 0u);
    card_->Rf()->SetTrace({});
    card_->BasebandPart().SetTrace({});
    Unplug();
  }
}

// The second single-band chip's initialisation leaves register 7 at 0x82A,
// a word of no channel in its table: the chip is parked, not tuned, until
// the first channel switch, which every path that starts, joins or scans
// makes. The model therefore reports no frequency after the bring-up and
// the home channel's after the switch.
TEST_F(RadioCardTest, SecondSingleBandChipIsParkedUntilTheFirstSwitch) {
  PlugCard(RfZpx6B01v2, 5, kChipRevision01000200);
  adapter_->Channel = 6;
  HalInitRf(adapter_);
  machine::RfModel& rf = *card_->Rf();
  EXPECT_EQ(rf.Register(7), 0x82Au);
  EXPECT_EQ(rf.CentreFrequencyMhz(), std::nullopt);
  HalSwitchChannel(adapter_, 6);
  EXPECT_NEAR(rf.CentreFrequencyMhz().value_or(0), StandardCentreMhz(6), 0.01);
}

// Switches the card's chip can make no words for are refused: nothing is
// written and the tuned channel stays.
TEST_F(RadioCardTest, ChannelWithoutSynthesizerWordsIsRefused) {
  struct Case {
    UCHAR type;
    unsigned code;
    ULONG revision;
    UCHAR channel;
  };
  for (const Case& c : {Case{RfZpx6B01, 5, kChipRevision01000200, 36},
                        Case{RfZpx6B01, 5, kChipRevision01000200, 15},
                        Case{RfZpx6B02, 4, kChipRevision01000100, 100},
                        Case{RfMaxim2825, 5, kChipRevision01000200, 149}}) {
    SCOPED_TRACE(testing::Message() << "RF type " << int(c.type) << ", channel " << int(c.channel));
    PlugCard(c.type, c.code, c.revision);
    HalSwitchChannel(adapter_, 1);
    const auto before = card_->Rf()->CentreFrequencyMhz();
    HalSwitchChannel(adapter_, c.channel);
    EXPECT_EQ(adapter_->TunedChannel, 1);
    EXPECT_EQ(card_->Rf()->CentreFrequencyMhz(), before);
    Unplug();
  }
}

TEST_F(RadioCardTest, ChannelZeroIsThePlanDefault) {
  struct Case {
    USHORT plan;
    UCHAR expected;
  };
  for (const Case& c : {Case{5, 14}, Case{0, 1}, Case{9, 1}, Case{12, 1}}) {
    PlugCard(RfZpx6B01, 5, kChipRevision01000200);
    adapter_->ChannelPlan = c.plan;
    HalSwitchChannel(adapter_, 0);
    EXPECT_EQ(adapter_->TunedChannel, c.expected) << "plan " << c.plan;
    EXPECT_NEAR(card_->Rf()->CentreFrequencyMhz().value_or(0), StandardCentreMhz(c.expected), 0.01);
    Unplug();
  }
}

// The dual-band chip's channel-14 filter: bit 3 of CCK register 0x10 is set
// on channel 14 only; a switch to the channel whose script is applied
// writes no RF register but still sets the channel's TX power.
TEST_F(RadioCardTest, DualBandChannelFilterAndAppliedScript) {
  PlugCard(RfZpx6B02, 4, kChipRevision01000100);
  // The band first: the chip tunes only the channels of the band its band
  // script selected.
  HalProgramWirelessMode(adapter_, kWirelessModeG);
  auto cck10 = [&] {
    return card_->BasebandPart().Register(machine::BasebandBlock::kCck, 0x10) & 0x08;
  };
  HalSwitchChannel(adapter_, 14);
  EXPECT_EQ(cck10(), 0x08);
  HalSwitchChannel(adapter_, 13);
  EXPECT_EQ(cck10(), 0);
  adapter_->OfdmTxPower[13] = 20;
  std::vector<machine::RfTraceEvent> writes;
  card_->Rf()->SetTrace([&](const machine::RfTraceEvent& e) { writes.push_back(e); });
  HalSwitchChannel(adapter_, 13);
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(card_->Rf()->TunedChannel(), 13u);
  EXPECT_EQ(adapter_->TunedChannel, 13);
}

void SwitchTimer(PVOID, PVOID context, PVOID, PVOID) {
  HalChannelSwitchTimerCallback(static_cast<AdapterContext*>(context));
}

// The timer-driven switch reaches the same frequency step by step, ignores
// a second start while it runs, and targets channel 1 for channel 0.
TEST_F(RadioCardTest, TimerDrivenSwitchTunesWithoutBlocking) {
  struct Case {
    UCHAR type;
    unsigned code;
    ULONG revision;
    UCHAR mode;
    UCHAR channel;
  };
  for (const Case& c : {Case{RfZpx6B01, 5, kChipRevision01000200, kWirelessModeG, 11},
                        Case{RfZpx6B01v2, 5, kChipRevision01000200, kWirelessModeG, 14},
                        Case{RfZpx6B02, 4, kChipRevision01000100, kWirelessMode5GHz, 52},
                        Case{RfMaxim2825, 5, kChipRevision01000200, kWirelessMode5GHz, 64},
                        Case{RfGct, 5, kChipRevision01000200, kWirelessModeB, 0}}) {
    SCOPED_TRACE(testing::Message() << "RF type " << int(c.type));
    PlugCard(c.type, c.code, c.revision);
    NdisMInitializeTimer(&adapter_->Timers[static_cast<size_t>(TimerId::ChannelSwitch)], nullptr,
                         SwitchTimer, adapter_);
    HalProgramWirelessMode(adapter_, c.mode);
    HalStartChannelSwitch(adapter_, c.channel);
    EXPECT_EQ(adapter_->SwitchInProgress, 1);
    HalStartChannelSwitch(adapter_, 3);  // ignored
    const UCHAR expected = c.channel == 0 ? 1 : c.channel;
    kernel::Clock::Get().SleepFor(200 * kernel::Clock::kMillisecond);
    EXPECT_EQ(adapter_->SwitchInProgress, 0);
    EXPECT_EQ(adapter_->TunedChannel, expected);
    EXPECT_NEAR(card_->Rf()->CentreFrequencyMhz().value_or(0), StandardCentreMhz(expected), 0.01);
    Unplug();
  }
}

}  // namespace
}  // namespace hal_testing
