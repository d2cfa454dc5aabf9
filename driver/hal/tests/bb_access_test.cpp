// Baseband access against the baseband model: plain writes and reads of
// both blocks through the access word, the verified write with its retries,
// and the two diagnostic tuning values.
#include <gtest/gtest.h>

#include "driver/hal/bb_access.h"
#include "driver/hal/tests/radio_bench.h"

namespace hal_testing {
namespace {

using machine::BasebandBlock;

class BbAccessTest : public RadioTest {
 protected:
  void SetUp() override {
    RadioTest::SetUp();
    Board(RfZpx6B01, kChipRevision01000200);
  }
  machine::Baseband& Bb() { return function_->baseband; }
};

TEST_F(BbAccessTest, WritesReachTheirBlockAndReadsReturnThem) {
  // 0x01008DC1 writes 0x8D to CCK register 0x41.
  EXPECT_EQ(CckWrite(0x41, 0x8D), 0x01008DC1u);
  EXPECT_EQ(HalWriteBbRegister(adapter_, 0x01008DC1), 0x8D);
  HalWriteOfdm(adapter_, 0x41, 0x22);
  HalWriteCck(adapter_, 0x13, 0xD0);
  EXPECT_EQ(Bb().Register(BasebandBlock::kCck, 0x41), 0x8D);
  EXPECT_EQ(Bb().Register(BasebandBlock::kOfdm, 0x41), 0x22);
  EXPECT_EQ(Bb().Register(BasebandBlock::kCck, 0x13), 0xD0);
  EXPECT_EQ(HalReadBbRegister(adapter_, 0x01000041), 0x8D);
  EXPECT_EQ(HalReadBbRegister(adapter_, 0x41), 0x22);
  // A read word with the strobe set still only reads.
  EXPECT_EQ(HalReadBbRegister(adapter_, 0x01000093), 0xD0);
  EXPECT_EQ(Bb().Register(BasebandBlock::kCck, 0x13), 0xD0);
}

TEST_F(BbAccessTest, VerifiedWriteRetriesUpToFiveTimes) {
  struct Case {
    unsigned dropped;
    UCHAR expected;
  };
  for (const Case& c : {Case{0, 0x5C}, Case{1, 0x5C}, Case{4, 0x5C}, Case{5, 0x11}}) {
    SCOPED_TRACE(c.dropped);
    Bb().SetRegister(BasebandBlock::kOfdm, 0x13, 0x11);
    Bb().DropNextWrites(c.dropped);
    HalWriteBbRegisterVerified(adapter_, 0x13, 0x5C);
    EXPECT_EQ(Bb().Register(BasebandBlock::kOfdm, 0x13), c.expected);
    EXPECT_EQ(Bb().Register(BasebandBlock::kCck, 0x13), 0);
    Bb().DropNextWrites(0);
  }
}

TEST_F(BbAccessTest, TuningValuesReplaceOnlyTheirLowBits) {
  Bb().SetRegister(BasebandBlock::kOfdm, 0x01, 0xA5);
  adapter_->BbRegister1LowBits = 0x3;
  HalSetBbRegister1LowBits(adapter_);
  EXPECT_EQ(Bb().Register(BasebandBlock::kOfdm, 0x01), 0xA3);

  function_->bytes[RegTuning99] = 0xC5;
  adapter_->Register99LowBits = 0x2A;
  HalSetRegister99LowBits(adapter_);
  EXPECT_EQ(function_->bytes[RegTuning99], 0xEA);
}

}  // namespace
}  // namespace hal_testing
