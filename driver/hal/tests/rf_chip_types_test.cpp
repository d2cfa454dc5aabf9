// RF chip types: the variant detection against the single-band RF chip
// models, the wireless-mode normalisation and the supported-mode masks.
#include <gtest/gtest.h>

#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_chip_types.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

TEST_F(RadioTest, VariantDetectionRaisesOnlyASecondVersionChipTo11) {
  struct Case {
    const char* name;
    UCHAR chip;      // the RF chip on the board
    UCHAR eeprom;    // the type the EEPROM gave
    UCHAR expected;
    bool tryRead;    // the chip was asked for its identification
  };
  // The board's chip and the EEPROM type differ in two rows. A second-version chip named 9 is
  // raised to 11, while a first-version chip named 11 keeps 11, so a failed match does not lower
  // the stored type.
  const Case cases[] = {
      {"first version", RfZpx6B01, RfZpx6B01, RfZpx6B01, true},
      {"second version named 9", RfZpx6B01v2, RfZpx6B01, RfZpx6B01v2, true},
      {"second version named 11", RfZpx6B01v2, RfZpx6B01v2, RfZpx6B01v2, true},
      {"first version named 11", RfZpx6B01, RfZpx6B01v2, RfZpx6B01v2, true},
      {"dual band", RfZpx6B02, RfZpx6B02, RfZpx6B02, false},
      {"MAX2825", RfMaxim2825, RfMaxim2825, RfMaxim2825, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadioFunction& bench = Board(c.chip, kChipRevision01000200, c.eeprom);
    HalDetectRfChipVariant(adapter_);
    EXPECT_EQ(adapter_->RfChipType, c.expected);
    if (c.tryRead) {
      // 0xB7 in register 0 is the trace of the probe. It is expected whether or not the
      // identification matched, so it shows that the chip was asked, not what it answered.
      EXPECT_EQ(bench.Rf().Register(0), 0xB7u);
    } else {
      EXPECT_FALSE(bench.Rf().RegisterWritten(0));
      EXPECT_EQ(bench.Stored(RegRfPinsOutput, 2), 0x80u);
      EXPECT_EQ(bench.Stored(RegRfPinsSelect, 2), 0x80u);
      EXPECT_EQ(bench.Stored(RegRfPinsEnable, 2), 0x80u);
    }
    EXPECT_EQ(bench.Rejections(), 0u);
    Again();
  }
}

// A first-version chip whose register 8 holds 0x588 but register 9 does
// not hold 0x700 stays type 9.
TEST_F(RadioTest, VariantDetectionNeedsBothIdentificationWords) {
  RadioFunction& bench = Board(RfZpx6B01, kChipRevision01000200);
  HalWriteRfRegister(adapter_, 8, 0x588);
  HalWriteRfRegister(adapter_, 9, 0x701);
  HalDetectRfChipVariant(adapter_);
  EXPECT_EQ(adapter_->RfChipType, RfZpx6B01);
  EXPECT_EQ(bench.Rf().Register(0), 0xB7u);

  // Only register 9 is rewritten, and register 8 keeps its 0x588. The change from type 9 to type
  // 11 therefore hangs on this one word.
  HalWriteRfRegister(adapter_, 9, 0x700);
  HalDetectRfChipVariant(adapter_);
  EXPECT_EQ(adapter_->RfChipType, RfZpx6B01v2);
}

TEST_F(RadioTest, NormalisationTurnsAutomaticIntoBgOnSingleBandChipsOnly) {
  struct Case {
    UCHAR type;
    UCHAR configured;
    UCHAR expected;
  };
  const Case cases[] = {{RfZpx6B01, 8, 4}, {RfZpx6B01v2, 8, 4}, {RfZpx6B01, 2, 2},
                        {RfZpx6B02, 8, 8}, {RfMaxim2825, 8, 8}, {RfRfmd, 8, 8}};
  Board(RfZpx6B01, kChipRevision01000200);
  for (const Case& c : cases) {
    adapter_->RfChipType = c.type;
    adapter_->WirelessMode = c.configured;
    // The current mode is seeded before each call so that the check below can show that only the
    // configured mode is rewritten.
    adapter_->CurrentWirelessMode = kWirelessModeG;
    HalNormalizeWirelessMode(adapter_);
    EXPECT_EQ(adapter_->WirelessMode, c.expected) << int(c.type) << " " << int(c.configured);
    EXPECT_EQ(adapter_->CurrentWirelessMode, kWirelessModeG);
  }
}

TEST_F(RadioTest, SupportedModesByType) {
  Board(RfZpx6B01, kChipRevision01000200);
  // The index is the RF chip type. Types 8 and 10 give 7, types 9 and 11 give 6 (the same mask
  // without bit 0), and the rest give 2. The 0xFF check below covers a type beyond this table,
  // which also gives 2.
  const UCHAR expected[16] = {2, 2, 2, 2, 2, 2, 2, 2, 7, 6, 7, 6, 2, 2, 2, 2};
  for (unsigned type = 0; type < 16; ++type) {
    adapter_->RfChipType = static_cast<UCHAR>(type);
    EXPECT_EQ(HalGetSupportedWirelessModes(adapter_), expected[type]) << type;
  }
  adapter_->RfChipType = 0xFF;
  EXPECT_EQ(HalGetSupportedWirelessModes(adapter_), 2);
}

}  // namespace
}  // namespace hal_testing
