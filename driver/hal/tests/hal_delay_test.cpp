// The microsecond delay on the virtual clock: short waits are one stall,
// long ones sleep only at passive level when Environment is 1 and otherwise
// stall in 50 us steps, dropping the remainder.
#include <gtest/gtest.h>

#include "driver/hal/hal_delay.h"
#include "driver/hal/tests/radio_bench.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/execution/execution.h"

namespace hal_testing {
namespace {

TEST_F(RadioTest, DelayByLengthLevelAndEnvironment) {
  struct Case {
    ULONG environment;
    bool dispatch;
    ULONG asked;
    uint64_t waitedUs;
  };
  const Case cases[] = {
      {0, false, 49, 49},   {0, false, 120, 100}, {0, false, 1000, 1000}, {0, false, 50, 50},
      {1, false, 49, 49},   {1, false, 120, 120}, {1, true, 120, 100},    {2, false, 99, 50},
      {1, true, 10, 10},
  };
  Board(RfZpx6B01, kChipRevision01000200);
  for (const Case& c : cases) {
    adapter_->Environment = c.environment;
    const auto start = kernel::Clock::Get().Now();
    if (c.dispatch) {
      kernel::IrqlScope raised(DISPATCH_LEVEL);
      HalDelay(adapter_, c.asked);
    } else {
      HalDelay(adapter_, c.asked);
    }
    EXPECT_EQ(kernel::Clock::Get().Now() - start, c.waitedUs * kernel::Clock::kMicrosecond)
        << c.environment << " " << c.dispatch << " " << c.asked;
  }
}

}  // namespace
}  // namespace hal_testing
