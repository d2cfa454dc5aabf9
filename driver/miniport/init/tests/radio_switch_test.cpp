// The hardware radio switch as the driver reads it through the chip model:
// for each wiring a board's EEPROM can describe (the switch on input pin 5
// or 6, either level meaning off) the reading is in the off position
// exactly while the board's switch is off, also after the pins were left
// as outputs; a board without the switch never reads as off.
#include <gtest/gtest.h>

#include "driver/miniport/core/radio_switch.h"
#include "driver/miniport/tests/card_fixture.h"
#include "machine/chip/chip_registers.h"
#include "machine/eeprom/default_image.h"

namespace {

namespace chip = machine::chip;

struct Wiring {
  UCHAR boardType;
  UCHAR switchPinByte;  // the EEPROM's switch-pin byte
  bool offLevel;        // the EEPROM's switch polarity
};

class RadioSwitchReadTest : public miniport_testing::CardFixture, public testing::WithParamInterface<Wiring> {
 protected:
  // The board as its EEPROM describes it, wired as the machine wires it
  // from that EEPROM.
  machine::AdapterCardConfig CardConfig() const override {
    machine::BoardData board = machine::DefaultBoardData();
    board.switchPin = GetParam().switchPinByte;
    board.radioSwitchOffLevel = GetParam().offLevel;
    const machine::RadioSwitchWiring wiring =
        machine::RadioSwitchWiringOf(machine::BuildEepromImage(board, machine::EepromPart::k93C46));
    machine::AdapterCardConfig config;
    config.straps.boardType = GetParam().boardType;
    if (GetParam().boardType == 1) {
      config.straps.radioSwitchPin = wiring.pin;
      config.straps.radioSwitchOffLevel = wiring.offLevel;
    }
    return config;
  }
};

using RadioSwitchOutputTest = miniport_testing::CardFixture;

TEST_P(RadioSwitchReadTest, ReadsOffExactlyWhileTheSwitchIsOff) {
  const Wiring w = GetParam();
  adapter_->BoardType = w.boardType;
  adapter_->SwitchPinByte = w.switchPinByte;
  adapter_->GEPRFOffState = w.offLevel ? 1 : 0;
  for (const bool off : {false, true, false}) {
    SCOPED_TRACE(off ? "switch off" : "switch on");
    // Every pin an output, as an LED set-up may leave them.
    Chip().Write(chip::kRegGpioEnable, 0xFF, 1);
    Chip().SetRadioSwitchOff(off);
    const UCHAR reading = MpReadRadioSwitch(adapter_);
    EXPECT_LE(reading, 1);
    EXPECT_EQ(reading == adapter_->GEPRFOffState, off && w.boardType == 1);
    if (w.boardType == 1) {
      EXPECT_EQ(Chip().Stored(chip::kRegGpioEnable) & 0x60u, 0u) << "switch pins are inputs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, RadioSwitchReadTest,
                         testing::Values(Wiring{1, 1, true}, Wiring{1, 1, false}, Wiring{1, 0, true},
                                         Wiring{1, 0, false}, Wiring{0, 0, true}, Wiring{2, 1, false}));

// The radio-status output is bit 6 of the write-protected configuration
// register 0x5E: it follows the radio and leaves the register page and the
// LED bits as they are, with the configuration writes locked afterwards.
TEST_F(RadioSwitchOutputTest, TheRadioStatusOutputFollowsTheRadio) {
  constexpr uint32_t kPageAndLeds = 0x31;  // page 1, both LED bits
  Chip().Write(chip::kRegEepromCommand, 0xC0, 1);
  Chip().Write(chip::kRegConfig5E, kPageAndLeds, 1);
  Chip().Write(chip::kRegEepromCommand, 0, 1);
  MpOutputRfStatus(adapter_, TRUE);
  EXPECT_EQ(Chip().Stored(chip::kRegConfig5E), kPageAndLeds | 0x40u);
  EXPECT_FALSE(Chip().ConfigWritesEnabled());
  MpOutputRfStatus(adapter_, FALSE);
  EXPECT_EQ(Chip().Stored(chip::kRegConfig5E), kPageAndLeds);
  EXPECT_FALSE(Chip().ConfigWritesEnabled());
}

}  // namespace
