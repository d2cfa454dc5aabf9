// LED set-up by CustomLEDConfig: the LED mode, state and blink period, the
// chip's LED mode bit written inside the configuration write window, and
// the LED timer's period.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "driver/hal/led_setup.h"
#include "driver/hal/tests/radio_bench.h"
#include "platform/kernel/clock/clock.h"

namespace hal_testing {
namespace {

std::atomic<unsigned> ledTicks{0};
void LedTick(PVOID, PVOID, PVOID, PVOID) { ++ledTicks; }

TEST_F(RadioTest, LedSetUpByConfiguration) {
  struct Case {
    UCHAR config;
    UCHAR boardType;
    UCHAR mode;
    USHORT blink;
    // In 240 ms a 24 ms period gives 240 / 24 = 10 ticks, and a 50 ms period gives 4 with 40 ms
    // left over.
    unsigned ticksIn240ms;  // the timer's period: 24 or 50 ms
  };
  for (const Case& c : {Case{4, 1, 1, 7, 10}, Case{4, 2, 1, 10, 4}, Case{5, 1, 1, 10, 4},
                        Case{6, 1, 0, 0, 4}}) {
    SCOPED_TRACE(testing::Message() << "CustomLEDConfig " << int(c.config) << ", board type "
                                    << int(c.boardType));
    RadioFunction& bench = Board(RfZpx6B01, kChipRevision01000200);
    adapter_->CustomLEDConfig = c.config;
    adapter_->BoardType = c.boardType;
    // Shows up as the blink period only for configuration 4 on board type 1; the other cases
    // expect 10 or 0.
    adapter_->LEDVrelPeriod = 7;
    // A marker: mode 1 resets the state to 0, mode 0 leaves the 9.
    adapter_->LedState = 9;
    // Bit 0x10 starts opposite to the expected result, so the write has to change it while keeping
    // bit 0x01.
    bench.bytes[RegBusDelay] = c.mode ? 0x01 : 0x11;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    // Only these two registers are logged, so other writes cannot upset the exact sequence
    // compared below.
    bench.onWrite = [&](uint32_t offset, uint32_t value, unsigned) {
      if (offset == RegEepromCommand || offset == RegBusDelay) writes.emplace_back(offset, value);
    };
    PNDIS_MINIPORT_TIMER timer = &adapter_->Timers[static_cast<size_t>(TimerId::LedBlink)];
    // The timer needs its callback before HalInitLed sets it running.
    NdisMInitializeTimer(timer, nullptr, LedTick, adapter_);
    ledTicks = 0;
    HalInitLed(adapter_);
    // One clock unit beyond 240 ms, so that the tenth 24 ms tick, due exactly then, is counted.
    kernel::Clock::Get().SleepFor(240 * kernel::Clock::kMillisecond + 1);
    BOOLEAN cancelled = FALSE;
    NdisMCancelTimer(timer, &cancelled);
    EXPECT_EQ(adapter_->LedMode, c.mode);
    EXPECT_EQ(adapter_->LedBlinkTicks, c.blink);
    EXPECT_EQ(adapter_->LedState, c.mode ? 0 : 9);
    const UCHAR bit = c.mode ? 0x11 : 0x01;
    EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, uint32_t>>{
                          {RegEepromCommand, 0xC0}, {RegBusDelay, bit}, {RegEepromCommand, 0}}));
    EXPECT_EQ(ledTicks.load(), c.ticksIn240ms);
  }
}

}  // namespace
}  // namespace hal_testing
