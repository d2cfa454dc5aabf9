// Register words reach the RF chip models as the driver sends them: every
// bit-banged form and the hardware shifter word decode to exactly the
// register and value written, and words that name no register are refused
// and traced with the reason.
#include <gtest/gtest.h>

#include <array>

#include "machine/rf/rf_model_factory.h"
#include "machine/rf/tests/rf_test_host.h"

namespace machine {
namespace {

using namespace board_data;
using testing::kRevision1_100;
using testing::kRevision1_200;
using testing::kRevision200;
using testing::kRevisionShifter;
using testing::RfTestHost;
using testing::RfTraceLog;
using Kind = RfTraceEvent::Kind;

// A case may send more than the chip can hold: reg is reduced to the chip's register count by the
// test, while the cut in the value is spelled out in stored.
struct WordCase {
  const char* why;
  RfChipType type;
  uint32_t revision;
  unsigned threeWireMode;
  unsigned reg;
  uint32_t value;
  uint32_t stored;  // what the chip holds: the value as far as its word carries it
};

// Where value and stored differ, the word has fewer value bits than were sent. The all-ones case
// keeps 12 bits, 0xFFFF becoming 0xFFF. The RFMD2 keeps 18 bits: 0x141728 leaves 0x01728, and the
// bits above them, 0x141728 >> 18 = 5, are the register address; likewise 0x250390 leaves 0x10390
// with address 9.
const WordCase kWordCases[] = {
    {"single-band channel word, dual edge", RfZpx6B01, kRevision1_200, 1, 7, 0x85C, 0x85C},
    {"single-band mode word", RfZpx6B01, kRevision200, 1, 0, 0xB7, 0xB7},
    {"all-ones word reaches register 15", RfZpx6B01v2, kRevision1_100, 1, 0xFF, 0xFFFF, 0xFFF},
    {"second version power word", RfZpx6B01v2, kRevision1_200, 1, 4, 0x94F, 0x94F},
    {"dual-band channel word", RfZpx6B02, kRevision1_200, 1, 6, 0x92F, 0x92F},
    {"dual-band power word", RfZpx6B02, kRevision200, 1, 1, 0x447, 0x447},
    {"MAX2825 18-bit word", RfMaxim2825, kRevision1_200, 1, 3, 0x30A0, 0x30A0},
    {"MAX2825 last register", RfMaxim2825, kRevision1_100, 1, 12, 0x18, 0x18},
    {"RFMD 22-bit word", RfRfmd, kRevision200, 1, 5, 0x1864, 0x1864},
    {"Philips 32-bit word, LSB first; the top byte falls off", RfPhilips, kRevision1_200, 1, 4,
     0xB4019341, 0x019341},
    {"Philips TX power word", RfPhilips, kRevision200, 1, 7, 0xB700002A, 0x2A},
    {"GCT 21-bit word, LSB first", RfGct, kRevision1_200, 1, 0x1F, 0x61, 0x61},
    {"GCT 16-bit value", RfGct, kRevision200, 1, 0, 0xAE4, 0xAE4},
    {"RFMD2 word carrying its own address", RfRfmd2, kRevision1_200, 1, 5, 0x141728, 0x01728},
    {"RFMD2 TX power word", RfRfmd2, kRevision200, 1, 9, 0x250390 | 0x12 << 10,
     0x10390 | 0x12 << 10},
    // The hardware shifter of the first chip revision, in each 3-wire mode.
    {"shifter, mode 1", RfZpx6B01, kRevisionShifter, 1, 7, 0x85C, 0x85C},
    {"shifter, mode 2", RfRfmd, kRevisionShifter, 2, 4, 0x7F6, 0x7F6},
    {"shifter, mode 3", RfMaxim2825, kRevisionShifter, 3, 3, 0x30A0, 0x30A0},
    {"shifter, mode 0 keeps the value's own mode bits", RfPhilips, kRevisionShifter, 0, 4,
     0xB4019341, 0x019341},
    {"shifter on a chip with no bit-banged form", RfMaxim, kRevisionShifter, 1, 3, 0x123456,
     0x123456},
    {"shifter, RFMD2 value wider than its register", RfRfmd2, kRevisionShifter, 1, 9, 0x250390,
     0x10390},
    {"GCT shifter word, reversed nibbles", RfGct, kRevisionShifter, 0, 0x15, 0x10, 0x10},
    {"GCT shifter word, all value nibbles", RfGct, kRevisionShifter, 0, 0x1E, 0x1234, 0x1234},
    {"GCT shifter word, register bit 0", RfGct, kRevisionShifter, 0, 0x0B, 0xA5C3, 0xA5C3},
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of WordCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.why; }

class RfWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(RfWordTest, DecodesToExactlyTheRegisterWritten) {
  const WordCase& c = GetParam();
  std::unique_ptr<RfModel> model = CreateRfModel(c.type);
  // Stops before the next lines dereference the model, which the factory returns as null for a
  // type it does not know.
  ASSERT_NE(model, nullptr);
  RfTraceLog log(*model);
  RfTestHost host(*model, c.type);

  host.WriteRfRegister(c.revision, c.reg, c.value, c.threeWireMode);

  // One write must give exactly one event: a second one would mean the word was split or decoded
  // twice. The assertion also guards the index on the next line.
  ASSERT_EQ(log.events.size(), 1u) << c.why;
  const RfTraceEvent& event = log.events[0];
  ASSERT_EQ(event.kind, Kind::kRegisterWritten) << c.why;
  // The mask equals a modulo only while RegisterCount is a power of two. With 16 registers, 0xFF
  // becomes 15, which is how the all-ones case reaches the last register.
  const unsigned reg = c.reg & (model->RegisterCount() - 1);
  EXPECT_EQ(event.reg, reg) << c.why;
  EXPECT_EQ(event.value, c.stored) << c.why;
  EXPECT_EQ(model->Register(reg), c.stored) << c.why;
  // Checks the other registers too, so a word that also landed at a wrong address fails even
  // though the intended register is right.
  for (unsigned r = 0; r < model->RegisterCount(); ++r) {
    EXPECT_EQ(model->RegisterWritten(r), r == reg) << c.why << ", register " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(AllForms, RfWordTest, ::testing::ValuesIn(kWordCases));

// Back-to-back words, each framed by its own latch pulse, land in their own
// registers: the single-band chip's whole first initialisation pass.
TEST(RfWordSequenceTest, ConsecutiveWordsKeepTheirFrames) {
  // Each value fits in 12 bits, so it comes back uncut from the chips with wider words as well,
  // and one table serves the four types despite their different word lengths and bit orders.
  constexpr std::array<uint32_t, 16> kValues{0x067, 0xFE0, 0x44D, 0x441, 0x8BE, 0xBC2,
                                             0xAE6, 0x85C, 0x01F, 0x334, 0xFD4, 0x391,
                                             0x050, 0x6DB, 0x029, 0x914};
  for (RfChipType type : {RfZpx6B01, RfMaxim2825, RfPhilips, RfGct}) {
    std::unique_ptr<RfModel> model = CreateRfModel(type);
    RfTestHost host(*model, type);
    // The writes are finished before the first check, so a word that spilled into a register
    // written earlier is still noticed.
    for (unsigned r = 0; r < kValues.size(); ++r) host.WriteRfRegister(kRevision1_200, r, kValues[r]);
    for (unsigned r = 0; r < kValues.size(); ++r) {
      EXPECT_EQ(model->Register(r), kValues[r]) << "type " << int(type) << ", register " << r;
    }
  }
}

// send is a plain function pointer, so the lambdas in the table cannot capture anything. It gets
// the model beside the host because the shifter cases hand their word straight to HardwareWord,
// without the pins.
struct RejectCase {
  const char* why;
  RfChipType type;
  void (*send)(RfTestHost&, RfModel&);
  RfFault fault;
  unsigned bitCount;
};

// bitCount is what the chip saw, not what was sent: a dual-edge chip takes a bit on both clock
// edges, so 16 single-edge bits count as 32 and 24 as 48, while on single-edge chips the number is
// unchanged. The shifter cases report 32. Of their words, 0x0700085C has bit 31 clear, 0xC40007F6
// has bits 31 and 30 set, and 0x80000AE4 is refused by the GCT although its bit 31 is set.
const RejectCase kRejectCases[] = {
    {"a 16-bit word sent on single edges doubles on a dual-edge chip", RfZpx6B01,
     [](RfTestHost& h, RfModel&) { h.SingleEdgeWrite(0x85C7, 16, false); }, RfFault::kBitCount, 32},
    {"a 16-bit word on the 18-bit MAX2825", RfMaxim2825,
     [](RfTestHost& h, RfModel&) { h.SingleEdgeWrite(0x30A3, 16, false); }, RfFault::kBitCount, 16},
    {"a 24-bit word on the 22-bit RFMD", RfRfmd,
     [](RfTestHost& h, RfModel&) { h.SingleEdgeWrite(0x7F64, 24, false); }, RfFault::kBitCount, 24},
    {"a 24-bit single-edge word doubles to 48 bits: no whole number of block words", RfZpx6B02,
     [](RfTestHost& h, RfModel&) { h.SingleEdgeWrite(0x123456, 24, false); }, RfFault::kBitCount,
     48},
    {"Philips word without the address marker bit", RfPhilips,
     [](RfTestHost& h, RfModel&) { h.SingleEdgeWrite(0x01934104, 32, true); },
     RfFault::kUnknownRegister, 32},
    {"bit-banged word to a chip with no word format", RfMaxim,
     [](RfTestHost& h, RfModel&) { h.SingleEdgeWrite(0x1234, 16, false); }, RfFault::kNoWordFormat,
     16},
    {"bit-banged word to the MAX2822", RfMaxim2822,
     [](RfTestHost& h, RfModel&) { h.SingleEdgeWrite(0x1234, 16, false); }, RfFault::kNoWordFormat,
     16},
    {"bit-banged word to type 1", RfType1,
     [](RfTestHost& h, RfModel&) { h.SingleEdgeWrite(0x82001F96, 32, false); },
     RfFault::kNoWordFormat, 32},
    {"shifter word without its start bit", RfZpx6B01,
     [](RfTestHost&, RfModel& m) { m.HardwareWord(0x0700085C); }, RfFault::kMalformedShifterWord,
     32},
    {"shifter word with bit 30 set", RfRfmd,
     [](RfTestHost&, RfModel& m) { m.HardwareWord(0xC40007F6); }, RfFault::kMalformedShifterWord,
     32},
    {"GCT given the common shifter layout", RfGct,
     [](RfTestHost&, RfModel& m) { m.HardwareWord(0x80000AE4); }, RfFault::kMalformedShifterWord,
     32},
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.why; }

class RfRejectTest : public ::testing::TestWithParam<RejectCase> {};

// A refusal has to be complete: one rejected event with its reason and bit count, no write event,
// and no register marked as written.
TEST_P(RfRejectTest, TracesTheReasonAndStoresNothing) {
  const RejectCase& c = GetParam();
  std::unique_ptr<RfModel> model = CreateRfModel(c.type);
  RfTraceLog log(*model);
  RfTestHost host(*model, c.type);
  c.send(host, *model);

  std::vector<RfTraceEvent> rejected = log.Of(Kind::kRejected);
  ASSERT_EQ(rejected.size(), 1u) << c.why;
  EXPECT_EQ(rejected[0].fault, c.fault) << c.why;
  EXPECT_EQ(rejected[0].bitCount, c.bitCount) << c.why;
  EXPECT_TRUE(log.Of(Kind::kRegisterWritten).empty()) << c.why;
  for (unsigned r = 0; r < model->RegisterCount(); ++r) {
    EXPECT_FALSE(model->RegisterWritten(r)) << c.why << ", register " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, RfRejectTest, ::testing::ValuesIn(kRejectCases));

// The dual-band chip takes a register-script block of 32-bit words in one
// latch frame and leaves its register file alone; blocks that are no
// calibration frame of its own it refuses, with the reason.
TEST(RfBlockTest, DualBandChipTakesScriptBlocks) {
  std::unique_ptr<RfModel> model = CreateRfModel(RfZpx6B02);
  RfTraceLog log(*model);
  RfTestHost host(*model, RfZpx6B02);
  // The first word does not begin with the 0xCA tag that MakeCalibrationFrame puts there, so the
  // block is taken in but refused as a calibration frame, even though its last word carries the
  // 0x0C marks.
  std::array<uint32_t, 10> words{0x80000001, 0x12345678, 0, 0xFFFFFFFF, 5, 6, 7, 8, 9, 0x0C};
  host.ScriptBlock(words);
  host.ScriptBlock(std::span(words).first(1));
  host.WriteRfRegister(kRevision1_200, 7, 0x7C);

  const std::vector<RfTraceEvent> blocks = log.Of(Kind::kBlockWritten);
  // A refused block is still traced as written, so each of the two blocks shows up both here and
  // among the rejections.
  ASSERT_EQ(blocks.size(), 2u);
  // value counts the words of the block, bitCount its bits (10 * 32 = 320), and bits holds the
  // first word.
  EXPECT_EQ(blocks[0].value, 10u);
  EXPECT_EQ(blocks[0].bitCount, 320u);
  EXPECT_EQ(blocks[0].bits, 0x80000001u);
  EXPECT_EQ(blocks[1].value, 1u);
  const std::vector<RfTraceEvent> rejected = log.Of(Kind::kRejected);
  ASSERT_EQ(rejected.size(), 2u);
  for (const RfTraceEvent& e : rejected) EXPECT_EQ(e.fault, RfFault::kCalibrationFrame);
  const std::vector<RfTraceEvent> writes = log.Of(Kind::kRegisterWritten);
  // The register write after the blocks is the single one traced: it shows that the blocks set no
  // register and that the port still decodes ordinary words after them.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].reg, 7u);
  EXPECT_EQ(writes[0].value, 0x7Cu);
}

TEST(RfFactoryTest, NamesNoModelForUndefinedTypes) {
  // These lie on both sides of the defined range 1-11, which the second loop covers without a gap;
  // a new chip type has to move between the two loops.
  for (unsigned type : {0u, 12u, 15u}) {
    EXPECT_EQ(CreateRfModel(static_cast<RfChipType>(type)), nullptr) << type;
  }
  for (unsigned type = 1; type <= 11; ++type) {
    std::unique_ptr<RfModel> model = CreateRfModel(static_cast<RfChipType>(type));
    ASSERT_NE(model, nullptr) << type;
    EXPECT_EQ(model->Type(), type);
  }
}

}  // namespace
}  // namespace machine

namespace machine {
namespace {

// Lines not under software control do not reach the chip: a whole word
// clocked on the output register while the select register leaves the lines
// to the hardware is no transaction, and the same word with the lines
// selected is one.
TEST(RfPinControlTest, OnlySelectedLinesReachTheChip) {
  // The low three bits select the lines used below. 0x0488 sets bits 3, 7 and 10 but none of those
  // three, so it must act like 0; 0x0007 selects all three and nothing else.
  for (uint16_t select : {uint16_t{0x0000}, uint16_t{0x0488}, uint16_t{0x0007}}) {
    std::unique_ptr<RfModel> model = CreateRfModel(board_data::RfZpx6B01);
    testing::RfTraceLog log(*model);
    testing::RfTestHost host(*model, board_data::RfZpx6B01);
    // Enables the three low lines in each round, so the select register is the one thing that
    // varies.
    host.WriteEnable(0x1BFF);
    host.WriteSelect(select);
    // The register number sits in the low four bits below the 12-bit value, which gives 0x85C7.
    const uint32_t word = 0x85C << 4 | 7;
    // Raising and dropping bit 2, the latch, opens the frame; the rise after the loop closes it,
    // and without that the word would not be complete.
    host.WriteOutput(0x4);
    host.WriteOutput(0x0);
    // Sends two bits per clock pulse, highest first, so 16 bits take eight passes. Bit 0 is data
    // and bit 1 the clock.
    for (int bit = 15; bit >= 0; bit -= 2) {
      const uint16_t first = (word >> bit) & 1;
      const uint16_t second = (word >> (bit - 1)) & 1;
      // The first bit is stable before the clock rises, and the second is put out while the clock
      // is high, ready for its fall. For the leading bits 1 and 0 of 0x85C7 the four outputs are
      // 1, 3, 2, 0.
      host.WriteOutput(first);
      host.WriteOutput(first | 0x2);
      host.WriteOutput(second | 0x2);
      host.WriteOutput(second);
    }
    host.WriteOutput(0x4);
    const bool selected = (select & 0x7) == 0x7;
    EXPECT_EQ(log.events.size(), selected ? 1u : 0u) << std::hex << select;
    // Channel 1 follows from 0x85C, the first entry of the channel table, so this also proves that
    // the value arrived whole and not just that some event was traced.
    EXPECT_EQ(model->TunedChannel(), selected ? std::optional<unsigned>(1) : std::nullopt);
  }
}

}  // namespace
}  // namespace machine
