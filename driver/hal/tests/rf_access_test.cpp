// RF register writes and reads against the RF chip models: each chip type's
// word, bit-banged or through the hardware shifter, decodes in the model to
// exactly the register and value written; reads return what the model
// holds; oversized fields stay in their own register; types without a word
// format send nothing for a bit count a word cannot have.
#include <gtest/gtest.h>

#include "driver/hal/rf/rf_access.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

using Kind = machine::RfTraceEvent::Kind;

constexpr ULONG kBitBanged = kChipRevision01000200;
constexpr ULONG kShifter = kChipRevision00000100;

struct WriteCase {
  const char* name;
  UCHAR type;
  ULONG revision;
  ULONG reg;
  ULONG value;
  ULONG expected;  // the value the chip holds: the word form's value field
};

// Values from the word formats: RFMD 18-bit, Philips 24-bit (the top byte
// of a 32-bit argument falls out of the word), GCT 16-bit, RFMD2 18-bit
// below its register, MAX2825 14-bit, the chip maker's chips 12-bit; the
// shifter carries 24 bits (GCT 16 in its own layout).
const WriteCase kWrites[] = {
    {"Rfmd", RfRfmd, kBitBanged, 4, 0x7F6, 0x7F6},
    {"Philips", RfPhilips, kBitBanged, 4, 0xB4019341, 0x019341},
    {"Gct", RfGct, kBitBanged, 0x0B, 5, 5},
    {"GctHighRegister", RfGct, kBitBanged, 0x1F, 0x61, 0x61},
    {"Rfmd2WholeWord", RfRfmd2, kBitBanged, 5, 0x141728, 0x01728},
    {"Maxim2825", RfMaxim2825, kBitBanged, 3, 0x30A0, 0x30A0},
    {"Maxim2825Top", RfMaxim2825, kBitBanged, 12, 0x3FFF, 0x3FFF},
    {"Zpx6B01", RfZpx6B01, kBitBanged, 7, 0x85C, 0x85C},
    {"Zpx6B02", RfZpx6B02, kBitBanged, 1, 0x447, 0x447},
    {"Zpx6B01v2", RfZpx6B01v2, kBitBanged, 15, 0x914, 0x914},
    {"Zpx6B01OtherRevision", RfZpx6B01, kChipRevision01000100, 4, 0x94F, 0x94F},
    {"ShifterType1", RfType1, kShifter, 2, 0x001F96, 0x1F96},
    {"ShifterRfmd", RfRfmd, kShifter, 2, 3, 3},
    {"ShifterPhilips", RfPhilips, kShifter, 4, 0xB4019341, 0x019341},
    {"ShifterMaxim", RfMaxim, kShifter, 3, 0x123456, 0x123456},
    {"ShifterGct", RfGct, kShifter, 0x0B, 0xABCD, 0xABCD},
    {"ShifterGctOddRegister", RfGct, kShifter, 0x15, 0x10, 0x10},
    {"ShifterRfmd2", RfRfmd2, kShifter, 9, 0x11790, 0x11790},
    {"ShifterMaxim2822", RfMaxim2822, kShifter, 1, 0x5A5A5, 0x5A5A5},
    {"ShifterZpx6B01", RfZpx6B01, kShifter, 7, 0x85C, 0x85C},
};

class RfWriteTest : public RadioTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(RfWriteTest, WordDecodesToTheRegisterAndValueWritten) {
  const WriteCase& c = GetParam();
  RadioFunction& bench = Board(c.type, c.revision);
  for (UCHAR mode : {0, 1, 2, 3}) {  // the shifter's mode bits do not change what the chip takes
    bench.rfEvents.clear();
    adapter_->ThreeWireModeBits = mode;
    HalWriteRfRegister(adapter_, c.reg, c.value);
    ASSERT_EQ(bench.rfEvents.size(), 1u) << "mode " << int(mode);
    EXPECT_EQ(bench.rfEvents[0].kind, Kind::kRegisterWritten);
    EXPECT_EQ(bench.rfEvents[0].reg, c.reg);
    EXPECT_TRUE(bench.Rf().RegisterWritten(c.reg));
    EXPECT_EQ(bench.Rf().Register(c.reg), c.expected);
    EXPECT_EQ(bench.strayShifterWords, 0u);
    if (c.revision != kShifter) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, RfWriteTest, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RadioTest, ShifterRevisionWritesOneWordWhateverThreeWireModeSays) {
  RadioFunction& bench = Board(RfZpx6B01, kShifter);
  std::vector<std::pair<uint32_t, unsigned>> writes;
  bench.onWrite = [&](uint32_t offset, uint32_t, unsigned width) { writes.emplace_back(offset, width); };
  for (UCHAR setting : {0, 1}) {
    writes.clear();
    adapter_->ThreeWireMode = setting;
    HalWriteRfRegister(adapter_, 7, 0x8DC);
    EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, unsigned>>{{RegRfPinsOutput, 4}}));
    EXPECT_EQ(bench.Rf().TunedChannel(), 2u);
  }
}

TEST_F(RadioTest, PinEnableAfterADualEdgeWriteByType) {
  struct Case {
    UCHAR type;
    USHORT enable;  // 0x82 after the write, from 0x100 before
  };
  for (const Case& c : {Case{RfZpx6B01, 0x1BFF}, Case{RfZpx6B01v2, 0x1BFF}, Case{RfZpx6B02, 0x0107}}) {
    SCOPED_TRACE(int(c.type));
    RadioFunction& bench = Board(c.type, kBitBanged);
    bench.bytes[RegRfPinsEnable + 1] = 0x01;
    HalWriteRfRegister(adapter_, 1, 0x47);
    EXPECT_EQ(bench.Stored(RegRfPinsEnable, 2), c.enable);
    EXPECT_EQ(bench.Rf().Register(1), 0x47u);
    Again();
  }
}

TEST_F(RadioTest, SingleBandReadsReturnWhatTheChipHolds) {
  for (UCHAR type : {RfZpx6B01, RfZpx6B01v2}) {
    SCOPED_TRACE(int(type));
    Board(type, kBitBanged);
    const std::pair<ULONG, ULONG> values[] = {{7, 0x85C}, {4, 0xD4F}, {15, 0xFFF}, {1, 0x001}};
    for (const auto& [reg, value] : values) HalWriteRfRegister(adapter_, reg, value);
    for (const auto& [reg, value] : values) EXPECT_EQ(HalReadRfRegister(adapter_, reg), value) << reg;
    EXPECT_EQ(function_->Rejections(), 0u);
    Again();
  }
}

TEST_F(RadioTest, SecondVersionReadsItsIdentificationInIdentifyMode) {
  Board(RfZpx6B01v2, kBitBanged);
  HalWriteRfRegister(adapter_, 8, 0x123);
  HalWriteRfRegister(adapter_, 0, 0x1B7);
  EXPECT_EQ(HalReadRfRegister(adapter_, 8), 0x588u);
  EXPECT_EQ(HalReadRfRegister(adapter_, 9), 0x700u);
  HalWriteRfRegister(adapter_, 0, 0xB7);
  EXPECT_EQ(HalReadRfRegister(adapter_, 8), 0x123u);
}

TEST_F(RadioTest, TypesWithoutAReadSequenceReturnZeroWithoutTouchingThePins) {
  for (UCHAR type : {RfRfmd, RfMaxim, RfMaxim2822, RfMaxim2825, RfZpx6B02}) {
    RadioFunction& bench = Board(type, kBitBanged);
    unsigned pinWrites = 0;
    bench.onWrite = [&](uint32_t, uint32_t, unsigned) { ++pinWrites; };
    EXPECT_EQ(HalReadRfRegister(adapter_, 3), 0u);
    EXPECT_EQ(pinWrites, 0u) << int(type);
    Again();
  }
}

// An oversized field stays in its own register instead of reaching
// another one: MAX2825's register field is 4 bits, RFMD2's value field 18.
TEST_F(RadioTest, OversizedFieldsDoNotReachAnotherRegister) {
  RadioFunction& maxim = Board(RfMaxim2825, kBitBanged);
  HalWriteRfRegister(adapter_, 0x13, 0x30A0);
  EXPECT_EQ(maxim.Rf().Register(3), 0x30A0u);
  Again();

  RadioFunction& rfmd2 = Board(RfRfmd2, kBitBanged);
  HalWriteRfRegister(adapter_, 5, 0x1C1728);  // a value whose bits 18-23 would name register 7
  EXPECT_FALSE(rfmd2.Rf().RegisterWritten(7));
  EXPECT_EQ(rfmd2.Rf().Register(5), 0x01728u);
}

// Types 1, 4 and 7 pass their arguments through (the value's low byte is
// the bit count). The mode programming's RF register 5 word 0x1864 would
// ask for 100 bits: nothing is sent.
TEST_F(RadioTest, PassThroughSendsNothingForABitCountAboveAWord) {
  for (UCHAR type : {RfType1, RfMaxim, RfMaxim2822}) {
    RadioFunction& bench = Board(type, kBitBanged);
    unsigned pinWrites = 0;
    bench.onWrite = [&](uint32_t offset, uint32_t, unsigned) {
      pinWrites += offset == RegRfPinsOutput;
    };
    HalWriteRfRegister(adapter_, 5, 0x1864);
    HalWriteRfRegister(adapter_, 5, 0x1800);  // a count of 0
    EXPECT_EQ(pinWrites, 0u) << int(type);
    EXPECT_TRUE(bench.rfEvents.empty());
    Again();
  }
}

}  // namespace
}  // namespace hal_testing
