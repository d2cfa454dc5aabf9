// The chip's register semantics: write-one-to-clear status, read-only
// straps, the write protection inside and outside the unlock window, soft
// reset, page select, accesses split over registers, undefined registers
// traced, the EEPROM wired to the command register's pins, and the board's
// LEDs on the outputs of each wiring.
#include "machine/chip/chip_model.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "machine/chip/chip_registers.h"
#include "machine/eeprom/serial_eeprom.h"

namespace machine {
namespace {

using namespace chip;

struct Chip {
  explicit Chip(ChipStraps straps = {}) : model(straps, trace) {}
  uint32_t Read(uint32_t off, unsigned width) { return model.Read(off, width); }
  void Write(uint32_t off, uint32_t v, unsigned width) { model.Write(off, v, width); }
  void Unlock() { Write(kRegEepromCommand, kEepromModeConfigWrite, 1); }
  void Lock() { Write(kRegEepromCommand, kEepromModeNormal, 1); }
  Trace trace;
  ChipModel model;
};

struct WriteCase {
  const char* why;
  uint32_t offset;
  unsigned width;
  uint32_t value;
  bool unlocked;      // written inside the 0xC0 ... 0 window
  uint32_t readBack;
  bool traced;        // a protected write dropped while locked
};

const WriteCase kWrites[] = {
    {"station address is protected", kRegMacAddress0, 4, 0x11223344, false, 0, true},
    {"station address takes writes inside the window", kRegMacAddress0, 4, 0x11223344, true,
     0x11223344, false},
    {"the upper half of the second address word reads 0", kRegMacAddress4, 4, 0xFFFF5566, true,
     0x00005566, false},
    {"0x59 is protected", kRegConfig59, 1, 0x80, false, 0x08, true},
    {"0x59 bits 2-3 are the board straps", kRegConfig59, 1, 0x8D & ~0x08u, true, 0x89, false},
    {"0x5E is protected", kRegConfig5E, 1, 0x02, false, 0x00, true},
    {"0xD8 is protected", kRegConfigD8, 1, 0x04, false, 0x00, true},
    {"0xD8 takes writes inside the window", kRegConfigD8, 1, 0x04, true, 0x04, false},
    {"0x52 is written outside the window", kRegMisc52, 1, 0x21, false, 0x21, false},
    {"0x58 is written outside the window", kRegNetworkType, 1, 0x08, false, 0x08, false},
    {"basic rates are written outside the window", kRegBasicRates, 2, 0x0FFF, false, 0x0FFF,
     false},
    {"0x09 holds a byte (the I/O path test)", kRegMulticastHash0 + 1, 1, 0x01, false, 0x01,
     false},
    {"RX configuration bit 6 is a strap (93C46: clear)", kRegRxConfig, 4, 0xFFFFFFFF, false,
     0xFFFFFFBF, false},
    {"TX configuration bits 25-27 are the revision code", kRegTxConfig, 4, 0, false, 4u << 25,
     false},
    {"command: only RX and TX enable are stored", kRegCommand, 1, 0xEC, false, 0x0C, false},
};

TEST(ChipModelTest, WritesFollowEachRegistersRules) {
  for (const WriteCase& c : kWrites) {
    SCOPED_TRACE(c.why);
    Chip chip;
    if (c.unlocked) chip.Unlock();
    chip.Write(c.offset, c.value, c.width);
    if (c.unlocked) chip.Lock();
    EXPECT_EQ(chip.Read(c.offset, c.width), c.readBack);
    EXPECT_EQ(chip.trace.Count(TraceKind::kProtectedWrite), c.traced ? 1u : 0u);
  }
}

TEST(ChipModelTest, UnlockWindowFollowsTheModeBits) {
  struct Step {
    uint8_t command;
    bool open;
  };
  // 0xC0 opens, 0 closes; setting or clearing bits 6-7 with other bits does
  // the same; the EEPROM (0x80) and halt (0x40) modes keep it closed.
  const Step steps[] = {{0x00, false}, {0xC0, true}, {0x00, false}, {0x80, false},
                        {0x88, false}, {0xC8, true}, {0x08, false}, {0x40, false}};
  Chip chip;
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.command));
    chip.Write(kRegEepromCommand, s.command, 1);
    EXPECT_EQ(chip.model.ConfigWritesEnabled(), s.open);
    const uint8_t next = uint8_t(chip.Read(kRegConfigD8, 1) ^ 0x04);
    chip.Write(kRegConfigD8, next, 1);
    EXPECT_EQ(chip.Read(kRegConfigD8, 1) == next, s.open);
  }
}

TEST(ChipModelTest, InterruptStatusIsWriteOneToClearAndDrivesTheLevel) {
  Chip chip;
  std::vector<bool> levels;
  chip.model.SetInterruptSink([&](bool level) { levels.push_back(level); });
  chip.model.RaiseInterrupt(0x0013);
  EXPECT_FALSE(chip.model.InterruptAsserted());  // masked
  chip.Write(kRegInterruptMask, 0x4FEF, 2);
  EXPECT_TRUE(chip.model.InterruptAsserted());
  chip.Write(kRegInterruptStatus, 0x0011, 2);
  EXPECT_EQ(chip.Read(kRegInterruptStatus, 2), 0x0002u);
  EXPECT_TRUE(chip.model.InterruptAsserted());
  chip.Write(kRegInterruptStatus, 0x0000, 2);  // zeros clear nothing
  EXPECT_EQ(chip.Read(kRegInterruptStatus, 2), 0x0002u);
  chip.Write(kRegInterruptStatus, 0x0002, 2);
  EXPECT_FALSE(chip.model.InterruptAsserted());
  chip.model.RaiseInterrupt(0x1000);  // a bit outside the mask
  EXPECT_FALSE(chip.model.InterruptAsserted());
  // One 32-bit write at 0x3C sets the mask and acknowledges the status.
  chip.Write(kRegInterruptMask, 0x10000000 | 0x1000, 4);
  EXPECT_EQ(chip.Read(kRegInterruptStatus, 2), 0x0000u);
  EXPECT_EQ(chip.Read(kRegInterruptMask, 2), 0x1000u);
  EXPECT_EQ(levels, (std::vector<bool>{false, true, false}));
}

TEST(ChipModelTest, SoftResetClearsTheEnginesAndKeepsTheRest) {
  Chip chip;
  chip.Unlock();
  chip.Write(kRegMacAddress0, 0x53544D02, 4);
  chip.Write(kRegConfig59, 0x20, 1);
  chip.Lock();
  chip.Write(kRegNetworkType, 0x08, 1);
  chip.Write(kRegBeaconRing, 0x00123400, 4);
  chip.Write(kRegBasicRates, 0x015F, 2);
  chip.Write(kRegTxLowRing, 0x00200000, 4);
  chip.Write(kRegInterruptMask, 0x4FEF, 2);
  chip.Write(kRegTxConfig, 0x00E00707, 4);
  chip.Write(kRegRxConfig, 0x1014170E, 4);
  chip.model.RaiseInterrupt(0x0001);
  chip.Write(kRegCommand, kCommandRxEnable | kCommandTxEnable, 1);

  chip.Write(kRegCommand, kCommandSoftReset, 1);
  EXPECT_EQ(chip.model.SoftResets(), 1u);
  EXPECT_EQ(chip.Read(kRegCommand, 1), 0u);  // the reset bit clears itself
  EXPECT_EQ(chip.Read(kRegInterruptMask, 2), 0u);
  EXPECT_EQ(chip.Read(kRegInterruptStatus, 2), 0u);
  EXPECT_EQ(chip.Read(kRegTxConfig, 4), 4u << 25);
  EXPECT_EQ(chip.Read(kRegRxConfig, 4), 0u);
  EXPECT_EQ(chip.Read(kRegBasicRates, 2), 0u);
  EXPECT_EQ(chip.Read(kRegTxLowRing, 4), 0u);
  // Kept across the reset.
  EXPECT_EQ(chip.Read(kRegMacAddress0, 4), 0x53544D02u);
  EXPECT_EQ(chip.Read(kRegConfig59, 1), 0x28u);
  EXPECT_EQ(chip.Read(kRegNetworkType, 1), 0x08u);
  EXPECT_EQ(chip.Read(kRegBeaconRing, 4), 0x00123400u);
}

// The GPIO input register reads the board's radio switch on its pin (5 or
// 6) at the level its position drives, while the pin is an input; a pin
// the chip drives reads its output bit instead, and the register takes no
// writes. A board without the switch reads nothing there.
TEST(ChipModelTest, GpioInputReadsTheRadioSwitchOnItsPin) {
  struct Case {
    unsigned pin;
    bool offLevel, off;
    uint32_t input;  // with every pin an input
  };
  const Case cases[] = {
      {6, true, true, 0x40}, {6, true, false, 0x00}, {6, false, true, 0x00}, {6, false, false, 0x40},
      {5, true, true, 0x20}, {5, false, false, 0x20}, {5, false, true, 0x00}, {0, true, true, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pin " << c.pin << " off level " << c.offLevel << " off " << c.off);
    ChipStraps straps;
    straps.radioSwitchPin = c.pin;
    straps.radioSwitchOffLevel = c.offLevel;
    Chip chip(straps);
    chip.model.SetRadioSwitchOff(c.off);
    chip.Write(kRegGpioEnable, 0x00, 1);
    chip.Write(kRegGpioOutput, 0xFF, 1);
    EXPECT_EQ(chip.Read(kRegGpioInput, 1), c.input);
    chip.Write(kRegGpioInput, 0xFF, 1);
    EXPECT_EQ(chip.Read(kRegGpioInput, 1), c.input) << "written";
    // Every pin driven high: the input reads the outputs.
    chip.Write(kRegGpioEnable, 0xFF, 1);
    EXPECT_EQ(chip.Read(kRegGpioInput, 1), 0xFFu);
    // The switch moved: the reading follows at once.
    chip.Write(kRegGpioEnable, 0x00, 1);
    chip.model.SetRadioSwitchOff(!c.off);
    EXPECT_EQ(chip.Read(kRegGpioInput, 1), c.pin == 0 ? 0u : (c.input ^ (1u << c.pin)));
  }
}

TEST(ChipModelTest, PageSelectChoosesTheRegisterBehindAnOffset) {
  Chip chip;
  chip.Write(kRegRfPinsSelect, 0x0400, 2);  // page 0: RF pins select
  chip.Write(kRegGpioEnable, 0x60, 1);
  chip.Unlock();
  chip.Write(kRegConfig5E, kConfig5EPage1, 1);
  chip.Lock();
  EXPECT_EQ(chip.model.Page(), 1u);
  chip.Write(kRegWakeMaskShort, 0xFFFF0000, 4);  // page 1: slot 0 mask
  chip.Write(kRegWakeCrc, 0x0000BEEF, 4);
  EXPECT_EQ(chip.Read(kRegRfPinsSelect, 2), 0x0000u);
  EXPECT_EQ(chip.Read(0x90, 4), 0u);  // slot 1 mask word, not the GPIO
  chip.Unlock();
  chip.Write(kRegConfig5E, 0, 1);
  chip.Lock();
  EXPECT_EQ(chip.Read(kRegRfPinsSelect, 2), 0x0400u);
  EXPECT_EQ(chip.Read(kRegGpioEnable, 1), 0x60u);
  // The device's own view of either page, whichever is selected.
  EXPECT_EQ(chip.model.StoredOnPage(1, kRegWakeCrc), 0xBEEFu);
  EXPECT_EQ(chip.model.StoredOnPage(0, kRegRfPinsSelect), 0x0400u);
  EXPECT_TRUE(chip.trace.Events().empty());

  // The CRC words exist on page 1 only.
  EXPECT_EQ(chip.Read(kRegWakeCrc, 4), 0u);
  chip.Write(kRegWakeCrc, 1, 4);
  ASSERT_EQ(chip.trace.Count(TraceKind::kWrongPage), 2u);
  const TraceEvent e = chip.trace.Events().back();
  EXPECT_EQ(e.offset, kRegWakeCrc);
  EXPECT_TRUE(e.write);
}

TEST(ChipModelTest, UndefinedBytesReadZeroAndAreTraced) {
  Chip chip;
  chip.Write(kRegMulticastHash4, 0xA1B2C3D4, 4);
  EXPECT_EQ(chip.Read(0x60, 4), 0u);
  chip.Write(0x61, 0xFF, 1);
  // A 32-bit read at 0x0E covers 0x0E-0x0F of the hash and 0x10-0x11,
  // where nothing is: the defined half still answers.
  EXPECT_EQ(chip.Read(0x0E, 4), 0x0000A1B2u);
  EXPECT_EQ(chip.trace.Count(TraceKind::kUndefinedRegister), 3u);
  const TraceEvent e = chip.trace.Events()[1];
  EXPECT_EQ(e.offset, 0x61u);
  EXPECT_EQ(e.value, 0xFFu);
  EXPECT_TRUE(e.write);
}

// Reads one word the way the 93Cx6 data sheets clock it: chip select, the
// start bit and opcode 10, the address, then 16 data bits after the dummy
// bit, DI sampled on each rising clock edge.
uint16_t BitBangRead(Chip& chip, unsigned addressBits, unsigned address) {
  const auto put = [&](uint8_t pins) { chip.Write(kRegEepromCommand, kEepromModeProgram | pins, 1); };
  const auto clock = [&](bool di) {
    const uint8_t base = kEepromChipSelect | (di ? kEepromDataIn : 0);
    put(base);
    put(base | kEepromClock);
    put(base);
  };
  put(kEepromChipSelect);
  const unsigned command = (0b110u << addressBits) | address;
  for (int bit = int(addressBits) + 2; bit >= 0; --bit) clock((command >> bit) & 1);
  uint16_t word = 0;
  for (int bit = 0; bit < 16; ++bit) {
    put(kEepromChipSelect | kEepromClock);
    word = uint16_t(word << 1 | (chip.Read(kRegEepromCommand, 1) & kEepromDataOut));
    put(kEepromChipSelect);
  }
  put(0);
  chip.Lock();
  return word;
}

TEST(ChipModelTest, EepromIsReadThroughTheCommandRegisterPins) {
  for (EepromPart part : {EepromPart::k93C46, EepromPart::k93C56}) {
    SCOPED_TRACE(GeometryOf(part).name);
    SerialEeprom eeprom(part);
    std::vector<uint16_t> image(GeometryOf(part).words);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint16_t(0x5E11 + 0x0101 * i);
    ASSERT_EQ(eeprom.LoadImage(image), "");
    struct Pins : EepromPins {
      explicit Pins(SerialEeprom& e) : e(e) {}
      void SetPins(bool cs, bool sk, bool di) override { e.SetPins(cs, sk, di); }
      bool DataOut() const override { return e.DataOut(); }
      SerialEeprom& e;
    } pins(eeprom);
    Chip chip({.eeprom93C56 = part == EepromPart::k93C56});
    chip.model.ConnectEeprom(&pins);
    const unsigned bits = chip.Read(kRegRxConfig, 4) & kRxConfigEeprom93C56 ? 8 : 6;
    EXPECT_EQ(bits, GeometryOf(part).addressBits);
    for (unsigned address : {0u, 7u, 0x1Eu, unsigned(image.size() - 1)})
      EXPECT_EQ(BitBangRead(chip, bits, address), image[address]) << "word " << address;
    // Outside the EEPROM mode bit 0 reads 0 whatever the part puts out.
    EXPECT_EQ(chip.Read(kRegEepromCommand, 1) & kEepromDataOut, 0u);
  }
}

// Each wiring's LEDs from the outputs that drive them: a general-purpose
// pin lights its LED only as an enabled output driven high, a 0x5E bit
// while it is clear (inside the unlock window); the listener hears each
// change once, from the write that made it.
TEST(ChipModelTest, LedsFollowTheOutputsOfTheBoardsWiring) {
  struct Step {
    uint32_t offset;
    uint32_t value;
    bool led0, led1;
  };
  struct Case {
    LedWiring wiring;
    bool atReset0, atReset1;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {LedWiring::kGpioPair, false, false,
       {{kRegGpioOutput, 0x03, false, false},  // driven high, not enabled
        {kRegGpioEnable, 0x02, true, false},   // pin 1: LED0
        {kRegGpioEnable, 0x03, true, true},    // pin 0: LED1
        {kRegGpioOutput, 0x01, false, true},
        {kRegGpioEnable, 0x00, false, false}}},
      {LedWiring::kConfigBits, true, true,
       {{kRegConfig5E, 0x10, false, true},
        {kRegConfig5E, 0x31, false, false},  // page 1 selected: the bits still count
        {kRegConfig5E, 0x20, true, false},
        {kRegConfig5E, 0x00, true, true}}},
      {LedWiring::kGpioSingle, false, false,
       {{kRegGpioEnable, 0x03, false, false},
        {kRegGpioOutput, 0x01, false, false},  // pin 0 lights nothing
        {kRegGpioOutput, 0x02, false, true}}},
      {LedWiring::kNone, false, false,
       {{kRegGpioEnable, 0x03, false, false}, {kRegGpioOutput, 0x03, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.wiring));
    ChipStraps straps;
    straps.ledWiring = c.wiring;
    Chip chip(straps);
    EXPECT_EQ(chip.model.LedLit(0), c.atReset0);
    EXPECT_EQ(chip.model.LedLit(1), c.atReset1);
    std::vector<std::pair<unsigned, bool>> heard;
    chip.model.SetLedListener([&](unsigned led, bool lit) { heard.emplace_back(led, lit); });
    bool was[2] = {c.atReset0, c.atReset1};
    std::vector<std::pair<unsigned, bool>> expected;
    for (const Step& s : c.steps) {
      chip.Unlock();
      chip.Write(s.offset, s.value, 1);
      chip.Lock();
      EXPECT_EQ(chip.model.LedLit(0), s.led0) << std::hex << s.offset << " = " << s.value;
      EXPECT_EQ(chip.model.LedLit(1), s.led1) << std::hex << s.offset << " = " << s.value;
      const bool now[2] = {s.led0, s.led1};
      for (unsigned led = 0; led < 2; ++led) {
        if (now[led] != was[led]) expected.emplace_back(led, now[led]);
        was[led] = now[led];
      }
    }
    EXPECT_EQ(heard, expected);
  }
}

}  // namespace
}  // namespace machine
