// Reads with turnaround: the single-band chips put out what they hold, the
// second version answers with its identification and calibration status,
// and reads the chip cannot answer are traced.
#include <gtest/gtest.h>

#include "machine/rf/rf_model_factory.h"
#include "machine/rf/rf_zpx6b01v2.h"
#include "machine/rf/tests/rf_test_host.h"

namespace machine {
namespace {

using namespace board_data;
using testing::kRevision1_200;
using testing::kRevision200;
using testing::RfTestHost;
using testing::RfTraceLog;
using Kind = RfTraceEvent::Kind;

struct ReadCase {
  RfChipType type;
  unsigned reg;
  uint32_t value;
};

TEST(RfRegisterReadTest, ReadsReturnWhatTheChipHolds) {
  const ReadCase cases[] = {
      {RfZpx6B01, 0, 0xB7},   {RfZpx6B01, 7, 0x85C},   {RfZpx6B01, 15, 0xFFF},
      {RfZpx6B01, 10, 0xA5A}, {RfZpx6B01v2, 1, 0x555}, {RfZpx6B01v2, 4, 0x94F},
      {RfZpx6B01v2, 14, 0x02B},
  };
  for (const ReadCase& c : cases) {
    std::unique_ptr<RfModel> model = CreateRfModel(c.type);
    RfTraceLog log(*model);
    RfTestHost host(*model, c.type);
    host.WriteRfRegister(kRevision1_200, c.reg, c.value);
    EXPECT_EQ(host.ReadRfRegister(c.reg), c.value) << int(c.type) << " r" << c.reg;
    std::vector<RfTraceEvent> reads = log.Of(Kind::kRegisterRead);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].reg, c.reg);
    EXPECT_EQ(reads[0].value, c.value);
    EXPECT_TRUE(log.Of(Kind::kRejected).empty());

    // The port is back to words after the read.
    host.WriteRfRegister(kRevision1_200, 3, 0x441);
    EXPECT_EQ(model->Register(3), 0x441u);
    // The write above went to register 3, so a case on that register would hold 0x441 by now; for
    // the others this shows that the read and the later write left the value intact.
    EXPECT_EQ(model->Register(c.reg), c.reg == 3 ? 0x441u : c.value);
  }
}

// The two values written to register 0 differ in bit 8 alone: 0x1B7 against 0xB7. With it set, the
// second version answers registers 8 and 9 with 0x588 and 0x700; the first returns its contents,
// 0x01F and, for the unwritten register 9, 0.
TEST(RfRegisterReadTest, OnlyTheSecondVersionIdentifiesItself) {
  for (RfChipType type : {RfZpx6B01, RfZpx6B01v2}) {
    std::unique_ptr<RfModel> model = CreateRfModel(type);
    RfTestHost host(*model, type);
    host.WriteRfRegister(kRevision200, 8, 0x01F);
    host.WriteRfRegister(kRevision200, 0, 0x1B7);
    const uint32_t r8 = host.ReadRfRegister(8);
    const uint32_t r9 = host.ReadRfRegister(9);
    if (type == RfZpx6B01v2) {
      EXPECT_EQ(r8, 0x588u);
      EXPECT_EQ(r9, 0x700u);
    } else {
      EXPECT_EQ(r8, 0x01Fu);
      EXPECT_EQ(r9, 0u);
    }
    host.WriteRfRegister(kRevision200, 0, 0xB7);
    // Reading 0x01F again shows that the identification replaced the answer, not the stored
    // register.
    EXPECT_EQ(host.ReadRfRegister(8), 0x01Fu) << int(type);
    EXPECT_EQ(model->Register(0), 0xB7u);
  }
}

// Bit 7 of the answer follows the calibration state, not the written word: 0x0E6 reads back as
// 0x066 while calibration is not done, and 0x066 reads back as 0x0E6 once it is.
TEST(RfRegisterReadTest, SecondVersionReportsCalibrationInRegister6Bit7) {
  std::unique_ptr<RfModel> model = CreateRfModel(RfZpx6B01v2);
  // The downcast is unchecked, so the type passed to the factory has to stay the second version.
  auto& chip = static_cast<Zpx6B01v2Model&>(*model);
  RfTestHost host(*model, RfZpx6B01v2);
  host.WriteRfRegister(kRevision1_200, 6, 0x0E6);
  EXPECT_EQ(host.ReadRfRegister(6), 0x066u);
  chip.SetCalibrationDone(true);
  EXPECT_EQ(host.ReadRfRegister(6), 0x0E6u);
  host.WriteRfRegister(kRevision1_200, 6, 0x066);
  EXPECT_EQ(host.ReadRfRegister(6), 0x0E6u);
  model->Reset();
  // Zero here takes both the register and the calibration state being cleared, since a state still
  // done would read as 0x80.
  EXPECT_EQ(host.ReadRfRegister(6), 0u);
}

TEST(RfRegisterReadTest, UnanswerableReadsAreTraced) {
  struct Case {
    const char* why;
    RfChipType type;
    uint32_t addressWord;
    bool releaseData;
    RfFault fault;
  };
  // Address 16 fits the five address bits but lies just past register 15, the last of the 16.
  const Case cases[] = {
      {"the dual-band chip has no read port", RfZpx6B02, 6u << 27, true, RfFault::kNoReadPort},
      {"the RFMD2 chip has no read port", RfRfmd2, (0x05u | 0x20) << 27, true,
       RfFault::kNoReadPort},
      {"the GCT chip has no read port", RfGct, 0, true, RfFault::kNoReadPort},
      {"address 16 names no register", RfZpx6B01v2, 0x10u << 27, true,
       RfFault::kUnknownRegister},
      {"the host drives data through the turnaround", RfZpx6B01, 7u << 27, false,
       RfFault::kDataLineContention},
  };
  for (const Case& c : cases) {
    std::unique_ptr<RfModel> model = CreateRfModel(c.type);
    RfTraceLog log(*model);
    RfTestHost host(*model, c.type);
    const uint32_t value = host.SerialRead(c.addressWord, 12, c.releaseData);
    std::vector<RfTraceEvent> rejected = log.Of(Kind::kRejected);
    ASSERT_EQ(rejected.size(), 1u) << c.why;
    EXPECT_EQ(rejected[0].fault, c.fault) << c.why;
    // With contention just the fault is fixed; the returned value and a possible read event are
    // left open.
    if (c.fault != RfFault::kDataLineContention) {
      EXPECT_EQ(value, 0u) << c.why;
      EXPECT_TRUE(log.Of(Kind::kRegisterRead).empty()) << c.why;
    }
    // Address bits shifted in for a read must not be taken for a register word.
    EXPECT_TRUE(log.Of(Kind::kRegisterWritten).empty()) << c.why;
  }
}

}  // namespace
}  // namespace machine
