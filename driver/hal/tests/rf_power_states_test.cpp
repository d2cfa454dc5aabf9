// RF power states against the RF chip models: each chip type's sequence
// reaches on, sleep and off as the model derives them (from its registers
// and the power-down lines), the stored state follows every request, the
// configuration write windows close again, the delayed off settles only on
// the types that have a settling wait, the transmit completion runs on the
// way back on, and a request made while a change runs takes effect.
#include <gtest/gtest.h>

#include "driver/hal/rf/rf_power.h"
#include "driver/hal/tests/radio_bench.h"
#include "driver/hal/tests/stand_ins.h"
#include "platform/kernel/clock/clock.h"

namespace hal_testing {
namespace {

using machine::RfPower;

// One row per type, with a second revision for Philips and GCT so that their bit-banged path is
// run too. The three model states are what the chip ends up in, which need not match the state
// requested.
struct PowerCase {
  const char* name;
  UCHAR type;
  ULONG revision;
  RfPower on, sleep, off;  // what the model derives after each state
};

// Type 10's sleep writes the off words; types 7 and 8 program nothing, so
// their chips stay as they were.
const PowerCase kPowerCases[] = {
    {"Rfmd", RfRfmd, kChipRevision00000100, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
    {"Philips", RfPhilips, kChipRevision00000100, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
    {"PhilipsBitBanged", RfPhilips, kChipRevision01000200, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
    {"Maxim", RfMaxim, kChipRevision00000100, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
    {"Gct", RfGct, kChipRevision00000100, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
    {"GctBitBanged", RfGct, kChipRevision01000200, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
    {"Rfmd2", RfRfmd2, kChipRevision00000100, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
    {"Maxim2822", RfMaxim2822, kChipRevision00000100, RfPower::kOn, RfPower::kOn, RfPower::kOn},
    {"Maxim2825", RfMaxim2825, kChipRevision01000200, RfPower::kOn, RfPower::kOn, RfPower::kOn},
    {"Zpx6B01", RfZpx6B01, kChipRevision01000200, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
    {"Zpx6B02", RfZpx6B02, kChipRevision01000200, RfPower::kOn, RfPower::kOff, RfPower::kOff},
    {"Zpx6B01v2", RfZpx6B01v2, kChipRevision01000100, RfPower::kOn, RfPower::kSleep, RfPower::kOff},
};

class RfPowerTest : public RadioTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(RfPowerTest, SequencesReachEachState) {
  const PowerCase& c = GetParam();
  RadioFunction& bench = Board(c.type, c.revision);
  struct Step {
    RfPowerStateValue request;
    RfPowerStateValue stored;
    RfPower model;
  };
  // The order matters, since each request starts from the state the previous one left. It covers
  // leaving off and sleep for on, going from a delayed off straight to sleep, and asking for off
  // twice. A delayed off is stored as plain RfOff, so the stored state does not tell the two
  // apart.
  const Step steps[] = {{RfOff, RfOff, c.off},          {RfOn, RfOn, c.on},
                        {RfSleep, RfSleep, c.sleep},     {RfOn, RfOn, c.on},
                        {RfOffDelayed, RfOff, c.off},    {RfSleep, RfSleep, c.sleep},
                        {RfOff, RfOff, c.off},           {RfOff, RfOff, c.off}};
  for (const Step& step : steps) {
    HalSetRfPowerState(adapter_, step.request);
    EXPECT_EQ(adapter_->RfPowerState, step.stored) << int(step.request);
    EXPECT_EQ(bench.Rf().PowerState(), step.model) << int(step.request);
    // The windows are checked after each request and not just at the end, because a later sequence
    // could close one that an earlier sequence left open.
    EXPECT_EQ(bench.bytes[RegEepromCommand] & 0xC0, 0) << "configuration writes left open";
    EXPECT_EQ(bench.bytes[RegConfig59] & 0x40, 0) << "analog writes left open";
  }
  EXPECT_EQ(bench.Rejections(), 0u);
  EXPECT_EQ(bench.strayShifterWords, 0u);
  EXPECT_EQ(adapter_->RfPowerBusy, 0);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so a new row in the table needs a name of its own without spaces.
INSTANTIATE_TEST_SUITE_P(Types, RfPowerTest, ::testing::ValuesIn(kPowerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioTest, DualBandPowerWordFollowsTheBand) {
  struct Case {
    UCHAR mode;
    ULONG on, off;
  };
  // The 5 GHz words are the 2.4 GHz ones plus 0x400: 0x47 becomes 0x447 and 0x198 becomes 0x598.
  // The analog parameters depend on the state only, so they are the same for each mode.
  for (const Case& c : {Case{kWirelessMode5GHz, 0x447, 0x598}, Case{kWirelessModeG, 0x47, 0x198},
                        Case{kWirelessModeB, 0x47, 0x198}}) {
    RadioFunction& bench = Board(RfZpx6B02, kChipRevision01000200);
    adapter_->CurrentWirelessMode = c.mode;
    HalSetRfPowerState(adapter_, RfOn);
    EXPECT_EQ(bench.Rf().Register(1), c.on);
    EXPECT_EQ(bench.Stored(RegAnalogParam1, 4), 0xA0000B59u);
    EXPECT_EQ(bench.Stored(RegAnalogParam2, 4), 0x840CF311u);
    HalSetRfPowerState(adapter_, RfSleep);
    EXPECT_EQ(bench.Rf().Register(1), c.off);
    EXPECT_EQ(bench.Stored(RegAnalogParam1, 4), 0xA00BAB59u);
    EXPECT_EQ(bench.Stored(RegAnalogParam2, 4), 0x840DEC11u);
    Again();
  }
}

// Every sequence that writes the power-save configuration carries bit 5
// in a power-save mode and the captured 3-wire mode bits.
TEST_F(RadioTest, PowerSaveConfigurationCarriesPowerSaveAndThreeWireBits) {
  struct Case {
    UCHAR type;
    RfPowerStateValue state;
    UCHAR rfBits;  // bits 6-7 the state sets
  };
  const Case cases[] = {{RfZpx6B01, RfOn, 0x00},  {RfZpx6B01, RfOff, 0x40}, {RfZpx6B01v2, RfSleep, 0x40},
                        {RfRfmd, RfOff, 0xC0},     {RfRfmd, RfSleep, 0x40},  {RfPhilips, RfOff, 0x00},
                        {RfMaxim, RfOff, 0xC0},    {RfGct, RfOn, 0x00},      {RfRfmd2, RfSleep, 0x40}};
  for (const Case& c : cases) {
    for (UCHAR powerSave : {0, 2}) {
      RadioFunction& bench = Board(c.type, kChipRevision00000100);
      adapter_->PowerSaveMode = powerSave;
      adapter_->ThreeWireModeBits = 2;
      // The seed sets bits 2 to 4, which no expected value contains, so the sequence has to
      // replace the whole byte and not merge into it. For RfRfmd going off in power-save mode 2
      // the result is 0xC0 | 0x20 | 2 = 0xE2, and 0xC2 with power save at 0.
      bench.bytes[RegPowerSaveConfig] = 0x1C;
      HalSetRfPowerState(adapter_, c.state);
      EXPECT_EQ(bench.bytes[RegPowerSaveConfig], c.rfBits | (powerSave ? 0x20 : 0) | 2)
          << int(c.type) << " " << int(c.state) << " " << int(powerSave);
      Again();
    }
  }
}

TEST_F(RadioTest, PhilipsModeWordCarriesTheRfOptionFlag) {
  for (UCHAR option : {0, 1}) {
    RadioFunction& bench = Board(RfPhilips, kChipRevision00000100);
    adapter_->RfPowerStateOption = option;
    HalSetRfPowerState(adapter_, RfOn);
    // The option changes bit 7 of the word and nothing else (0x019341 against 0x0193C1), and the
    // chip has to come on with either.
    EXPECT_EQ(bench.Rf().Register(4), option ? 0x0193C1u : 0x019341u);
    EXPECT_EQ(bench.Rf().PowerState(), RfPower::kOn);
    Again();
  }
}

TEST_F(RadioTest, DelayedOffSettlesOnlyWhereTheTypeHasASettlingWait) {
  struct Case {
    UCHAR type;
    ULONG revision;
    bool settles;
  };
  const Case cases[] = {{RfRfmd, kChipRevision00000100, true},   {RfMaxim, kChipRevision00000100, true},
                        {RfZpx6B01, kChipRevision01000200, false}, {RfZpx6B02, kChipRevision01000200, false}};
  for (const Case& c : cases) {
    for (RfPowerStateValue request : {RfOff, RfOffDelayed}) {
      Board(c.type, c.revision);
      // The clock is read after the board is set up, so only the power change itself is measured.
      const auto start = kernel::Clock::Get().Now();
      HalSetRfPowerState(adapter_, request);
      const auto took = kernel::Clock::Get().Now() - start;
      // One second divides the two outcomes: a type with a settling wait takes at least that long
      // for a delayed off, while a plain off has to stay below it on the same type.
      const bool settled = took >= kernel::Clock::kSecond;
      EXPECT_EQ(settled, c.settles && request == RfOffDelayed) << int(c.type) << " " << int(request);
      EXPECT_EQ(adapter_->RfPowerState, RfOff);
      Again();
    }
  }
}

TEST_F(RadioTest, TransmitCompletionRunsOnlyOnTheWayBackOn) {
  struct Case {
    const char* name;
    RfPowerStateValue from;
    RfPowerStateValue to;
    std::function<void(AdapterContext*)> set;
    unsigned completions;
  };
  // In the last four rows a flag holds back the completion but not the power change, so the chip
  // is still expected to come on.
  const Case cases[] = {
      {"off to on", RfOff, RfOn, nullptr, 1},
      {"sleep to on", RfSleep, RfOn, nullptr, 1},
      {"on to on", RfOn, RfOn, nullptr, 0},
      {"on to sleep", RfOn, RfSleep, nullptr, 0},
      {"halting", RfOff, RfOn, [](AdapterContext* a) { a->Halting = 1; }, 0},
      {"resuming", RfOff, RfOn, [](AdapterContext* a) { a->ResumeRunning = 1; }, 0},
      {"resetting", RfOff, RfOn,
       [](AdapterContext* a) { a->ResourceFlags |= kResourceResetInProgress; }, 0},
      {"completion running", RfOff, RfOn, [](AdapterContext* a) { a->TxCompletionRunning = 1; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadioFunction& bench = Board(RfZpx6B01, kChipRevision01000200);
    HalSetRfPowerState(adapter_, c.from);
    // The flag is set only after the starting state has been reached, so it can affect only the
    // change under test. The counters are cleared next for the same reason, since reaching that
    // state may have counted something.
    if (c.set) c.set(adapter_);
    counts = {};
    HalSetRfPowerState(adapter_, c.to);
    EXPECT_EQ(counts.completions, c.completions);
    // Comparing with the same number shows that a completion that ran did so with the lock held.
    EXPECT_EQ(counts.completionsUnderLock, c.completions);
    EXPECT_EQ(bench.Rf().PowerState(), c.to == RfOn ? RfPower::kOn : RfPower::kSleep);
    Again();
  }
}

// A request that arrives while a change runs (here: from the port write
// that starts the single-band sequence, as another processor's call would
// meet the change half done) is carried out once that change is done.
TEST_F(RadioTest, RequestDuringAChangeTakesEffectAfterIt) {
  struct Case {
    RfPowerStateValue running;
    RfPowerStateValue arriving;
    RfPower model;
  };
  for (const Case& c : {Case{RfOn, RfOff, RfPower::kOff}, Case{RfOff, RfOn, RfPower::kOn},
                        Case{RfOn, RfSleep, RfPower::kSleep}}) {
    RadioFunction& bench = Board(RfZpx6B01, kChipRevision01000200);
    bool sent = false;
    // The hook holds references to this pass's locals, so it must not fire once the pass is over.
    bench.onWrite = [&](uint32_t offset, uint32_t, unsigned) {
      if (offset == RegRfPinsEnable && !sent) {
        // The flag is set before the nested call because the port can be written again by the
        // nested request or by the rest of the running change, which would send the request a
        // second time.
        sent = true;
        HalSetRfPowerState(adapter_, c.arriving);
        // The nested call has returned by now without carrying out its request: the stored state
        // is still that of the running change.
        EXPECT_EQ(adapter_->RfPowerState, c.running) << "the running change was disturbed";
      }
    };
    HalSetRfPowerState(adapter_, c.running);
    EXPECT_TRUE(sent);
    // The outer call returns only after the arriving request has been carried out as well, so both
    // the stored state and the model show the later one. The request and busy fields must be back
    // at 0.
    EXPECT_EQ(adapter_->RfPowerState, c.arriving);
    EXPECT_EQ(bench.Rf().PowerState(), c.model);
    EXPECT_EQ(adapter_->RfPowerBusy, 0);
    EXPECT_EQ(adapter_->RfPowerRequest, 0);
    Again();
  }
}

}  // namespace
}  // namespace hal_testing
