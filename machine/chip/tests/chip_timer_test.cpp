// The chip's TSF on the machine's clock and the timer compare match: status
// bit 14 is raised when the TSF reaches the value written, not before;
// rewriting the compare moves the match, 0 and a soft reset switch it off.
#include "machine/chip/chip_timer.h"

#include <gtest/gtest.h>

#include "machine/card/adapter_card.h"
#include "machine/chip/chip_registers.h"
#include "machine/bus/pci_bus.h"
#include "platform/kernel/clock/clock.h"

namespace machine {
namespace {

using namespace chip;
using kernel::Clock;

// Runs an adapter card on a virtual clock and checks its microsecond counter and compare match
// through port accesses. Each test builds a TimedCard, which plugs a card into its own bus and
// attaches a ChipTimer, then advances the clock and reads the counter or the interrupt status. The
// clock is reached through a global accessor, so the constructor cancels whatever is still pending
// on it before the card exists.
struct TimedCard {
  TimedCard() {
    Clock::Get().SetMode(kernel::ClockMode::Virtual);
    Clock::Get().CancelAll();
    AdapterCardConfig config;
    config.identity = {0x7A5C, 0x6A01, 0x7A5C, 0x6A01, 0x20};
    auto owned = std::make_unique<AdapterCard>(config);
    // Taken before the move gives the card to the bus; afterwards this is a borrowed pointer.
    card = owned.get();
    EXPECT_EQ(bus.Plug(1, std::move(owned)), "");
    io = card->Resources().IoBase;
    timer = std::make_unique<ChipTimer>(*card);
  }
  ~TimedCard() { timer.reset(); }
  uint32_t Tsf() { return card->ReadPort(io + kRegTsf, 4); }
  void Compare(uint32_t value) { card->WritePort(io + kRegTimerCompare, value, 4); }
  bool Raised() { return (card->ReadPort(io + kRegInterruptStatus, 2) & kInterruptTimerCompare) != 0; }
  void Advance(uint32_t us) { Clock::Get().SleepFor(us * Clock::kMicrosecond); }

  // Declared before the timer so that it is destroyed after it: the timer was built on a card the
  // bus owns.
  PciBus bus;
  AdapterCard* card = nullptr;
  uint32_t io = 0;
  std::unique_ptr<ChipTimer> timer;
};

TEST(ChipTimerTest, TsfCountsMicrosecondsOfTheClockAndIgnoresWrites) {
  TimedCard t;
  const uint32_t start = t.Tsf();
  t.Advance(1500);
  EXPECT_EQ(t.Tsf() - start, 1500u);
  t.card->WritePort(t.io + kRegTsf, 0, 4);
  EXPECT_EQ(t.Tsf() - start, 1500u);
}

TEST(ChipTimerTest, CompareRaisesTheTimerBitWhenTheTsfReachesIt) {
  struct Case {
    const char* why;
    uint32_t ahead;    // compare = TSF + ahead; 0 writes 0 (off)
    uint32_t waited;
    bool raised;
  };
  const Case cases[] = {
      {"not yet reached", 1000, 999, false},
      {"reached", 1000, 1000, true},
      {"passed", 1000, 1500, true},
      {"0 is off", 0, 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TimedCard t;
    // TSF + 0 would be the current count rather than the off value, so this case writes 0 itself.
    t.Compare(c.ahead == 0 ? 0 : t.Tsf() + c.ahead);
    t.Advance(c.waited);
    // Lets the clock's dispatcher finish the work that fell due, so the status is not read too
    // early.
    Clock::Get().WaitDispatcherIdle();
    EXPECT_EQ(t.Raised(), c.raised);
  }
}

TEST(ChipTimerTest, RewritingOrResettingMovesOrStopsTheMatch) {
  TimedCard t;
  t.Compare(t.Tsf() + 500);
  // Replaces the match at +500: at +1000 the old one would have shown, and the second advance
  // lands exactly on +2000.
  t.Compare(t.Tsf() + 2000);  // moved later
  t.Advance(1000);
  Clock::Get().WaitDispatcherIdle();
  EXPECT_FALSE(t.Raised());
  t.Advance(1000);
  Clock::Get().WaitDispatcherIdle();
  EXPECT_TRUE(t.Raised());

  // Writes the raised bit back to clear it, so the last check sees only the new compare.
  t.card->WritePort(t.io + kRegInterruptStatus, kInterruptTimerCompare, 2);
  t.Compare(t.Tsf() + 500);
  t.card->WritePort(t.io + kRegCommand, kCommandSoftReset, 1);
  t.Advance(1000);
  Clock::Get().WaitDispatcherIdle();
  EXPECT_FALSE(t.Raised()) << "a soft reset clears the compare";
}

}  // namespace
}  // namespace machine
