// Register scripts against the RF chip models: RF writes and waits in
// order up to the end op, and block writes of up to 10 words in one latch
// frame; a longer block is not sent and the script goes on after it.
#include <gtest/gtest.h>

#include "driver/hal/rf/rf_script.h"
#include "driver/hal/rf/rf_serial_bus.h"
#include "driver/hal/tests/radio_bench.h"
#include "platform/kernel/clock/clock.h"

namespace hal_testing {
namespace {

using Kind = machine::RfTraceEvent::Kind;

// The caller's set-up of a block write: data, clock and latch driven.
void DrivePins(RadioFunction& bench) {
  bench.WritePort(kIoBase + RegRfPinsEnable, 0x0007, 2);
  bench.WritePort(kIoBase + RegRfPinsSelect, 0x0407, 2);
}

std::vector<machine::RfTraceEvent> Blocks(const RadioFunction& bench) {
  std::vector<machine::RfTraceEvent> blocks;
  for (const auto& e : bench.rfEvents) {
    if (e.kind == Kind::kBlockWritten) blocks.push_back(e);
  }
  return blocks;
}

// Refusals of the serial framing itself: the dual-band chip also refuses
// blocks whose words are no calibration frame of its own, which these
// blocks are not meant to be.
unsigned FramingRejections(const RadioFunction& bench) {
  unsigned n = 0;
  for (const auto& e : bench.rfEvents) {
    if (e.kind == Kind::kRejected && e.fault != machine::RfFault::kCalibrationFrame &&
        e.fault != machine::RfFault::kCalibrationOrder) {
      ++n;
    }
  }
  return n;
}

TEST_F(RadioTest, ScriptRunsWritesAndWaitsUpToItsEnd) {
  RadioFunction& bench = Board(RfZpx6B01, kChipRevision01000200);
  const RfScriptStep script[] = {
      {7, 0x85C}, {kRfScriptWait, 20000}, {4, 0x94F}, {kRfScriptEnd, 0}, {7, 0x8DC}};
  const auto start = kernel::Clock::Get().Now();
  HalRunRfScript(adapter_, script);
  EXPECT_GE(kernel::Clock::Get().Now() - start, 20 * kernel::Clock::kMillisecond);
  EXPECT_EQ(bench.Rf().TunedChannel(), 1u);
  EXPECT_EQ(bench.Rf().Register(4), 0x94Fu);
  EXPECT_EQ(bench.Rejections(), 0u);
}

TEST_F(RadioTest, ScriptStartingWithItsEndDoesNothing) {
  RadioFunction& bench = Board(RfZpx6B02, kChipRevision01000200);
  unsigned writes = 0;
  bench.onWrite = [&](uint32_t, uint32_t, unsigned) { ++writes; };
  const RfScriptStep script[] = {{kRfScriptEnd, 0}, {1, 0x47}};
  HalRunRfScript(adapter_, script);
  EXPECT_EQ(writes, 0u);
  EXPECT_TRUE(bench.rfEvents.empty());
}

TEST_F(RadioTest, BlocksGoOutAsOneFrameOfTheirWords) {
  struct Case {
    const char* name;
    unsigned words;     // block words in the script
    bool closed;        // ended by the 0xAA pair
    unsigned expected;  // words in the frame, 0: none sent
  };
  const Case cases[] = {
      {"one word", 1, true, 1}, {"ten words", 10, true, 10},
      {"eleven words", 11, true, 0}, {"to the end of the script", 3, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadioFunction& bench = Board(RfZpx6B02, kChipRevision01000200);
    std::vector<RfScriptStep> script;
    for (unsigned i = 0; i < c.words; ++i) {
      script.push_back({i == 0 ? kRfScriptBlock : 0u, 0x12345000u + i});
    }
    if (c.closed) {
      script.push_back({kRfScriptBlockEnd, 0});
      script.push_back({1, 0x47});  // an RF write after the block
    }
    HalRunRfScript(adapter_, script.data(), static_cast<UINT>(script.size()));
    const auto blocks = Blocks(bench);
    if (c.expected == 0) {
      EXPECT_TRUE(blocks.empty());
    } else {
      ASSERT_EQ(blocks.size(), 1u);
      EXPECT_EQ(blocks[0].value, c.expected);
      EXPECT_EQ(blocks[0].bitCount, 32 * c.expected);
      EXPECT_EQ(blocks[0].bits, 0x12345000u);
    }
    EXPECT_EQ(FramingRejections(bench), 0u);
    if (c.closed) {
      EXPECT_EQ(bench.Rf().Register(1), 0x47u);
    }
    Again();
  }
}

// A block write asked for more bits than its words hold sends the words it
// has and reads nothing beyond them.
TEST_F(RadioTest, BlockWriteStopsAtTheEndOfItsWords) {
  RadioFunction& bench = Board(RfZpx6B02, kChipRevision01000200);
  DrivePins(bench);
  const ULONG words[2] = {0xA5000001, 0x5A000002};
  struct Case {
    UINT wordCount;
    UINT totalBits;
    unsigned sent;
  };
  for (const Case& c : {Case{2, 64, 2}, Case{1, 64, 1}, Case{2, 32, 1}, Case{1, 320, 1}}) {
    bench.rfEvents.clear();
    HalWriteRfSerialBlock(adapter_, words, c.wordCount, 32, c.totalBits, FALSE);
    const auto blocks = Blocks(bench);
    ASSERT_EQ(blocks.size(), 1u) << c.wordCount << " " << c.totalBits;
    EXPECT_EQ(blocks[0].value, c.sent);
    EXPECT_EQ(blocks[0].bits, words[0]);
  }
}

}  // namespace
}  // namespace hal_testing
