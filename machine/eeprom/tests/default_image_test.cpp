// The board images: every field at the word the driver's board-data reader
// takes it from (word numbers and byte order as the adapter's EEPROM layout
// states them, written here as plain numbers), the default board, the blank
// part and the bad-signature variant.
#include "machine/eeprom/default_image.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace machine {
namespace {

uint8_t Low(uint16_t word) { return word & 0xFF; }
uint8_t High(uint16_t word) { return word >> 8; }

// Byte n of a table that starts at the given word, low byte first.
uint8_t TableByte(const std::vector<uint16_t>& image, unsigned firstWord, unsigned n) {
  uint16_t word = image.at(firstWord + n / 2);
  return n % 2 ? High(word) : Low(word);
}

// Board data whose every byte is different, so that a field at the wrong
// word or a table shifted by one shows.
BoardData DistinctBoardData() {
  BoardData data = DefaultBoardData();
  data.stationAddress = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  data.rfChipType = 8;
  data.version = 0x105;
  data.channelPlan = 6;
  data.carrierSenseBase = 0x0E;
  data.switchPin = 1;
  for (unsigned i = 0; i < data.cckTxPower.size(); ++i) data.cckTxPower[i] = static_cast<uint8_t>(0x10 + i);
  for (unsigned i = 0; i < data.ofdmTxPower24GHz.size(); ++i) {
    data.ofdmTxPower24GHz[i] = static_cast<uint8_t>(0x30 + i);
  }
  for (unsigned i = 0; i < data.ofdmTxPower5GHz.size(); ++i) {
    data.ofdmTxPower5GHz[i] = static_cast<uint8_t>(0x80 + i);
  }
  data.signalCalibration = {21, 22, 23, 24};
  return data;
}

TEST(BoardImage, FieldsSitAtTheirWords) {
  const BoardData data = DistinctBoardData();
  const std::vector<uint16_t> image = BuildEepromImage(data, EepromPart::k93C46);
  ASSERT_EQ(image.size(), 64u);

  EXPECT_EQ(image[0x00], 0x5E11) << "signature";
  EXPECT_EQ(image[0x1E], 0x105) << "version";
  EXPECT_EQ(image[0x06] & 0x0F, 8) << "RF chip type, bits 0-3";
  EXPECT_EQ(image[0x07], 0x1102) << "station address bytes 0-1";
  EXPECT_EQ(image[0x08], 0x3322) << "station address bytes 2-3";
  EXPECT_EQ(image[0x09], 0x5544) << "station address bytes 4-5";
  EXPECT_EQ(image[0x0C] & 0x40, 0x40) << "antenna diversity, bit 6";
  EXPECT_EQ(Low(image[0x17]), 6) << "channel plan";
  EXPECT_EQ(High(image[0x17]), 0x0E) << "carrier-sense base";
  EXPECT_EQ(Low(image[0x1C]), 1) << "switch-pin byte";
  EXPECT_EQ(image[0x3E], (22 << 8) | 21) << "calibration: 2.4 GHz low, 5 GHz default high";
  EXPECT_EQ(image[0x3F], (24 << 8) | 23) << "calibration: channels 94-144 low, 145-165 high";

  // CCK channels 1-14 in words 0x10-0x16, channel 1 in the low byte.
  for (unsigned ch = 1; ch <= 14; ++ch) {
    EXPECT_EQ(TableByte(image, 0x10, ch - 1), 0x10 + ch - 1) << "CCK channel " << ch;
  }
  // OFDM channels 1-14 in words 32-38.
  for (unsigned ch = 1; ch <= 14; ++ch) {
    EXPECT_EQ(TableByte(image, 32, ch - 1), 0x30 + ch - 1) << "OFDM channel " << ch;
  }
  // OFDM 5 GHz in words 39-61: channels 26-86 every even one (bytes 0-30),
  // 100-140 by 4 (31-41), 149-161 by 4 (42-45).
  EXPECT_EQ(Low(image[39]), 0x80) << "channel 26";
  EXPECT_EQ(High(image[39]), 0x81) << "channel 28";
  EXPECT_EQ(High(image[54]), 0x80 + 31) << "channel 100";
  EXPECT_EQ(Low(image[60]), 0x80 + 42) << "channel 149";
  EXPECT_EQ(High(image[61]), 0x80 + 45) << "channel 161";
}

TEST(BoardImage, FiveGigahertzChannelOrder) {
  const auto& channels = board_data::kChannels5GHz;
  ASSERT_EQ(channels.size(), 46u);
  EXPECT_EQ(channels[0], 26);
  EXPECT_EQ(channels[30], 86);
  EXPECT_EQ(channels[31], 100);
  EXPECT_EQ(channels[41], 140);
  EXPECT_EQ(channels[42], 149);
  EXPECT_EQ(channels[45], 161);
}

// The board flags byte: its word depends on the version (0x19 up to 0x104,
// 0x1B above), and each option has its bits.
TEST(BoardImage, BoardFlagsWordFollowsTheVersion) {
  struct Case {
    uint16_t version;
    unsigned flagsWord;
    unsigned otherWord;
  };
  for (const Case& c : {Case{0x104, 0x19, 0x1B}, Case{0x105, 0x1B, 0x19}, Case{0x102, 0x19, 0x1B}}) {
    SCOPED_TRACE(c.version);
    BoardData data = DefaultBoardData();
    data.version = c.version;
    data.ledType = 5;
    const std::vector<uint16_t> image = BuildEepromImage(data, EepromPart::k93C46);
    // LED type 5 in bits 5-7, radio-switch off level 1 in bit 4, RX
    // configuration bit 29 (1) in bits 2-3, power-state option 1 (bit 0 clear).
    EXPECT_EQ(Low(image[c.flagsWord]), 0xA0 | 0x10 | 0x04);
    EXPECT_EQ(image[c.otherWord], 0xFFFF) << "the other flags word stays erased";
  }
}

TEST(BoardImage, BoardFlagBits) {
  struct Case {
    const char* option;
    void (*set)(BoardData&);
    uint8_t bits;  // the flag bits of the option alone
  };
  const Case cases[] = {
      {"RF power-state option 0 sets bit 0", [](BoardData& d) { d.rfPowerStateOption = false; }, 0x01},
      {"default antenna 1 is bit 1", [](BoardData& d) { d.defaultAntenna = 1; }, 0x02},
      {"RX configuration bit 29 is 1 in bits 2-3", [](BoardData& d) { d.rxConfigSelect = 1; }, 0x04},
      {"RX configuration bit 30 is 2 in bits 2-3", [](BoardData& d) { d.rxConfigSelect = 2; }, 0x08},
      {"radio-switch off level 1 is bit 4", [](BoardData& d) { d.radioSwitchOffLevel = true; }, 0x10},
      {"LED type 3 in bits 5-7", [](BoardData& d) { d.ledType = 3; }, 0x60},
      {"LED type 7 in bits 5-7", [](BoardData& d) { d.ledType = 7; }, 0xE0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    BoardData data = DefaultBoardData();
    data.rfPowerStateOption = true;
    data.defaultAntenna = 0;
    data.rxConfigSelect = 0;
    data.radioSwitchOffLevel = false;
    data.ledType = 0;
    c.set(data);
    EXPECT_EQ(Low(BuildEepromImage(data, EepromPart::k93C46)[0x1B]), c.bits);
  }
}

TEST(BoardImage, DefaultBoard) {
  const BoardData data = DefaultBoardData();
  const std::vector<uint16_t> image = BuildEepromImage(data, EepromPart::k93C46);
  EXPECT_EQ(image[0x00], 0x5E11);
  EXPECT_EQ(image[0x06] & 0x0F, 9) << "RfZpx6B01, the single-band 2.4 GHz RF chip";
  const uint8_t first = Low(image[0x07]);
  EXPECT_EQ(first & 0x01, 0) << "an individual (unicast) address";
  EXPECT_EQ(first & 0x02, 0x02) << "a locally administered address";
  EXPECT_GT(image[0x1E], 0x104) << "a version with all board options, flags at 0x1B";
  for (unsigned w = 0x10; w <= 0x16; ++w) EXPECT_NE(image[w], 0) << "CCK power word " << w;
  for (unsigned w = 32; w <= 61; ++w) EXPECT_NE(image[w], 0) << "OFDM power word " << w;
  EXPECT_EQ(BuildEepromImage(DefaultBoardData(10), EepromPart::k93C46)[0x06] & 0x0F, 10);
}

TEST(BoardImage, LargerPartsKeepTheLayoutAndStayErasedBeyondIt) {
  const BoardData data = DefaultBoardData();
  const std::vector<uint16_t> small = BuildEepromImage(data, EepromPart::k93C46);
  const std::vector<uint16_t> large = BuildEepromImage(data, EepromPart::k93C56);
  ASSERT_EQ(large.size(), 128u);
  EXPECT_EQ(std::vector<uint16_t>(large.begin(), large.begin() + 64), small);
  for (unsigned w = 64; w < 128; ++w) EXPECT_EQ(large[w], 0xFFFF) << w;
}

TEST(BoardImage, BlankAndBadSignatureImages) {
  for (EepromPart part : {EepromPart::k93C46, EepromPart::k93C56}) {
    const std::vector<uint16_t> blank = BlankEepromImage(part);
    EXPECT_EQ(blank, std::vector<uint16_t>(GeometryOf(part).words, 0xFFFF));
  }
  const BoardData data = DefaultBoardData();
  const std::vector<uint16_t> good = BuildEepromImage(data, EepromPart::k93C46);
  std::vector<uint16_t> bad = BadSignatureEepromImage(data, EepromPart::k93C46);
  EXPECT_NE(bad[0], 0x5E11);
  bad[0] = good[0];
  EXPECT_EQ(bad, good) << "only the signature differs";
}

TEST(BoardImage, FieldsThatDoNotFitAreRefused) {
  struct Case {
    const char* field;
    void (*set)(BoardData&);
  };
  const Case cases[] = {
      {"RF chip type 16", [](BoardData& d) { d.rfChipType = 16; }},
      {"LED type 8", [](BoardData& d) { d.ledType = 8; }},
      {"RX configuration select 4", [](BoardData& d) { d.rxConfigSelect = 4; }},
      {"default antenna 2", [](BoardData& d) { d.defaultAntenna = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    BoardData data = DefaultBoardData();
    c.set(data);
    EXPECT_THROW(BuildEepromImage(data, EepromPart::k93C46), std::invalid_argument);
  }
  BoardData edge = DefaultBoardData(15);
  EXPECT_EQ(BuildEepromImage(edge, EepromPart::k93C46)[0x06], 15) << "types 0-15 fit the word";
}

}  // namespace
}  // namespace machine
