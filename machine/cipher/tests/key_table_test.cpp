// The chip's key table through its registers: a command with the write bit
// stores the data register in the addressed word, one without it loads the
// word back, the start bit reads clear when done, words beyond the 96 of
// the table are ignored, the table survives a soft reset and power-on
// clears it; the registers live on page 0 only (page 1 has wake masks).
#include "machine/cipher/key_table.h"

#include <gtest/gtest.h>

#include "machine/chip/chip_model.h"
#include "machine/chip/chip_registers.h"

namespace machine {
namespace {

using namespace chip;

struct Chip {
  Chip() : model({}, trace) {}
  void WriteWord(uint32_t word, uint32_t value) {
    model.Write(kRegKeyTableData, value, 4);
    model.Write(kRegKeyTableCommand, 0x80010000 | word, 4);
  }
  uint32_t LoadWord(uint32_t word) {
    model.Write(kRegKeyTableCommand, 0x80000000 | word, 4);
    return model.Read(kRegKeyTableData, 4);
  }
  Trace trace;
  ChipModel model;
};

TEST(KeyTableTest, WordsWrittenAndLoadedThroughTheRegisters) {
  Chip chip;
  // Entry 3: configuration 0x802F (default key, type 3, id 3), MAC
  // 02-11-22-33-44-55, key bytes 0xA0..0xAF.
  chip.WriteWord(18, 0x1102802F);
  chip.WriteWord(19, 0x55443322);
  for (uint32_t w = 0; w < 4; ++w) {
    const uint32_t b = 0xA0 + 4 * w;
    chip.WriteWord(20 + w, b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24);
  }
  EXPECT_EQ(chip.model.Read(kRegKeyTableCommand, 4) & 0x80000000u, 0u) << "start bit not cleared";

  const KeyTable::Entry e = chip.model.Keys().At(3);
  EXPECT_TRUE(e.Written());
  EXPECT_TRUE(e.DefaultKey());
  EXPECT_EQ(e.KeyType(), 3u);
  EXPECT_EQ(e.KeyId(), 3u);
  EXPECT_EQ(e.mac, (std::array<uint8_t, 6>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(e.key[i], 0xA0 + i) << "key byte " << i;
  EXPECT_EQ(chip.LoadWord(19), 0x55443322u);

  // A command without the start bit does nothing; a word beyond the table
  // is ignored.
  chip.model.Write(kRegKeyTableData, 0x12345678, 4);
  chip.model.Write(kRegKeyTableCommand, 0x00010000 | 19, 4);
  chip.WriteWord(96, 0x12345678);
  EXPECT_EQ(chip.model.Keys().Word(3, 1), 0x55443322u);
  for (unsigned n = 0; n < KeyTable::kEntries; ++n) {
    if (n == 3) continue;
    for (unsigned w = 0; w < KeyTable::kEntryWords; ++w) {
      EXPECT_EQ(chip.model.Keys().Word(n, w), 0u) << n << ":" << w;
    }
  }
}

TEST(KeyTableTest, KeptOverSoftResetClearedAtPowerOn) {
  Chip chip;
  chip.WriteWord(0, 0x00008004);
  chip.model.Write(kRegSecurityConfig, 0x07, 1);
  chip.model.Write(kRegCommand, kCommandSoftReset, 1);
  EXPECT_EQ(chip.model.Keys().Word(0, 0), 0x00008004u);
  EXPECT_EQ(chip.model.Read(kRegSecurityConfig, 1), 0x07u);
  chip.model.PowerOnReset();
  EXPECT_EQ(chip.model.Keys().Word(0, 0), 0u);
  EXPECT_EQ(chip.model.Read(kRegSecurityConfig, 1), 0u);
}

TEST(KeyTableTest, RegistersOnPageZeroOnly) {
  Chip chip;
  // 0x5E is write-protected: open the window to select page 1.
  chip.model.Write(kRegEepromCommand, kEepromModeConfigWrite, 1);
  chip.model.Write(kRegConfig5E, kConfig5EPage1, 1);
  ASSERT_EQ(chip.model.Page(), 1u);
  chip.WriteWord(0, 0x00008004);  // reaches the wake masks of page 1
  EXPECT_EQ(chip.model.Keys().Word(0, 0), 0u);
}

}  // namespace
}  // namespace machine
