// The radio layer on the machine's adapter card: the chip model routes the
// baseband access word to the card's baseband and the RF pins, the shifter
// word and the power-down bits to the RF chip its EEPROM names. Bring-up as
// the initialisation runs it (variant detection, RF initialisation, radio
// on) leaves the RF chip tuned and running, and the power states reach it.
#include <gtest/gtest.h>

#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_chip_types.h"
#include "driver/hal/rf/rf_init.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/hal/tests/radio_card_bench.h"

namespace hal_testing {
namespace {

using machine::RfPower;

TEST_F(RadioCardTest, BringUpTunesAndRunsTheRfChip) {
  struct Case {
    const char* name;
    UCHAR type;
    unsigned revisionCode;
    ULONG revision;
    std::optional<unsigned> channel;
    unsigned rfRegister;
    uint32_t rfValue;
    machine::BasebandBlock block;
    uint8_t bbRegister, bbValue;
  };
  const Case cases[] = {
      {"single band", RfZpx6B01, 5, kChipRevision01000200, 1u, 15, 0x914,
       machine::BasebandBlock::kOfdm, 0x0D, 0x33},
      {"single band v2", RfZpx6B01v2, 5, kChipRevision01000200, std::nullopt, 15, 0xFFF,
       machine::BasebandBlock::kCck, 0x41, 0x8A},
      {"dual band", RfZpx6B02, 4, kChipRevision01000100, std::nullopt, 1, 0x47,
       machine::BasebandBlock::kCck, 0x44, 0x2B},
      {"MAX2825", RfMaxim2825, 4, kChipRevision01000100, std::nullopt, 2, 0x1007,
       machine::BasebandBlock::kCck, 0x41, 0x6C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlugCard(c.type, c.revisionCode, c.revision);
    HalDetectRfChipVariant(adapter_);
    EXPECT_EQ(adapter_->RfChipType, c.type);
    HalInitRf(adapter_);
    HalSetRfPowerState(adapter_, RfOn);
    machine::RfModel& rf = *card_->Rf();
    EXPECT_EQ(rf.TunedChannel(), c.channel);
    EXPECT_EQ(rf.PowerState(), RfPower::kOn);
    EXPECT_EQ(rf.Register(c.rfRegister), c.rfValue);
    EXPECT_EQ(card_->BasebandPart().Register(c.block, c.bbRegister), c.bbValue);
    HalSetRfPowerState(adapter_, RfOff);
    EXPECT_EQ(rf.PowerState(), c.type == RfMaxim2825 ? RfPower::kOn : RfPower::kOff);
    Unplug();
  }
}

// The RF types without an initialisation of their own get no channel word
// from the bring-up (their synthesizer words belong to the channel switch):
// after the initialisation and the power-on words some of them take, the
// chip is not tuned, whether the words are bit-banged or go through the
// shifter.
TEST_F(RadioCardTest, BringUpLeavesTheOtherTypesUntuned) {
  struct Revision {
    unsigned code;
    ULONG revision;
  };
  for (UCHAR type : {RfType1, RfRfmd, RfPhilips, RfMaxim, RfGct, RfRfmd2, RfMaxim2822}) {
    for (const Revision& r :
         {Revision{4, kChipRevision01000100}, Revision{2, kChipRevision00000100}}) {
      SCOPED_TRACE(testing::Message() << "RF type " << int(type) << ", revision " << std::hex
                                      << r.revision);
      PlugCard(type, r.code, r.revision);
      HalInitRf(adapter_);
      HalSetRfPowerState(adapter_, RfOn);
      EXPECT_EQ(card_->Rf()->TunedChannel(), std::nullopt);
      Unplug();
    }
  }
}

TEST_F(RadioCardTest, ShifterRevisionDrivesTheRfChipWithWholeWords) {
  PlugCard(RfRfmd, 2, kChipRevision00000100);
  machine::RfModel& rf = *card_->Rf();
  HalSetRfPowerState(adapter_, RfOn);
  EXPECT_EQ(rf.Register(2), 3u);
  EXPECT_EQ(rf.PowerState(), RfPower::kOn);
  HalSetRfPowerState(adapter_, RfSleep);
  EXPECT_EQ(rf.PowerState(), RfPower::kSleep);
  HalSetRfPowerState(adapter_, RfOff);
  EXPECT_EQ(rf.Register(2), 0u);
  EXPECT_EQ(rf.PowerState(), RfPower::kOff);
  HalWriteRfRegister(adapter_, 4, 0x7F6);
  EXPECT_EQ(rf.TunedChannel(), 1u);
}

}  // namespace
}  // namespace hal_testing
