// The halt handler's waits for the two work gates on a started card: the
// candidate-join gate and, with the dual-band RF chip only, the band-switch
// gate. Work that is still queued when the halt begins is waited for at
// most five times one second per gate, and the halt then goes on; work
// that finishes meanwhile ends the wait at once. The waits are measured on
// the virtual clock, so the figures do not depend on the load.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tests/started_card_fixture.h"
#include "machine/eeprom/default_image.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis.h"

namespace {

using kernel::Clock;

// The gates' counts: 1 idle, each queued or running piece of work one more.
constexpr UCHAR kGateIdle = 1;
constexpr UCHAR kGateOneQueued = 2;

// Queued work running to its end: it lowers its gate and, being the last,
// signals the gate idle.
void FinishWork(NDIS_SPIN_LOCK* Lock, UCHAR* Pending, NDIS_EVENT* Idle) {
  NdisAcquireSpinLock(Lock);
  *Pending = static_cast<UCHAR>(*Pending - 1);
  const bool idle = *Pending == 0;
  NdisReleaseSpinLock(Lock);
  if (idle) NdisSetEvent(Idle);
}

class HaltWorkGatesTest : public miniport_testing::StartedCardFixture {
 protected:
  // Starts a card with the RF chip, marks the gates' queued work as the
  // join and band-switch code leave it, and halts; returns how long the
  // halt took on the virtual clock (ms). Work given a finish time signals
  // its gate that many ms after the halt began.
  uint64_t HaltWithQueuedWork(uint8_t rfChip, bool joinQueued, bool bandQueued, uint64_t finishAfterMs) {
    PlugCard(machine::DefaultBoardData(rfChip));
    EXPECT_EQ(Start(), NDIS_STATUS_SUCCESS);
    AdapterContext* a = Adapter();
    // The dual-band chip's start ends with a band-switch command still
    // settling: let it finish, so that only the test's work is queued.
    Clock& clock = Clock::Get();
    const auto bandPending = [a] {
      NdisAcquireSpinLock(&a->BandSwitchLock);
      const UCHAR pending = a->BandSwitchPending;
      NdisReleaseSpinLock(&a->BandSwitchLock);
      return pending;
    };
    for (int i = 0; i < 30 && bandPending() != kGateIdle; ++i) {
      clock.SleepFor(100 * Clock::kMillisecond);
      clock.WaitDispatcherIdle();
    }
    EXPECT_EQ(a->JoinWorkPending, kGateIdle);
    EXPECT_EQ(bandPending(), kGateIdle);
    NdisAcquireSpinLock(&a->JoinWorkLock);
    if (joinQueued) a->JoinWorkPending = kGateOneQueued;
    NdisReleaseSpinLock(&a->JoinWorkLock);
    NdisAcquireSpinLock(&a->BandSwitchLock);
    if (bandQueued) a->BandSwitchPending = kGateOneQueued;
    NdisReleaseSpinLock(&a->BandSwitchLock);

    const Clock::Time begin = clock.Now();
    uint64_t finish = 0;
    if (finishAfterMs != 0) {
      // The queued work runs to its end: it lowers its gate and, being the
      // last, signals the gate idle.
      finish = clock.ScheduleAt(begin + finishAfterMs * Clock::kMillisecond, [a, joinQueued, bandQueued] {
        if (joinQueued) FinishWork(&a->JoinWorkLock, &a->JoinWorkPending, &a->JoinWorkIdleEvent);
        if (bandQueued) FinishWork(&a->BandSwitchLock, &a->BandSwitchPending, &a->BandSwitchIdleEvent);
      });
    }
    Halt();
    const uint64_t tookMs = (clock.Now() - begin) / Clock::kMillisecond;
    if (finish != 0) clock.Cancel(finish);
    Stop();
    return tookMs;
  }
};

TEST_F(HaltWorkGatesTest, QueuedWorkIsWaitedForAtMostFiveSecondsPerGateAndNoLongerThanItRuns) {
  namespace rf = machine::board_data;
  struct Case {
    const char* name;
    uint8_t rfChip;
    bool joinQueued, bandQueued;
    uint64_t finishAfterMs;  // 0: the work never finishes
    uint64_t waitMs;         // the part of the halt spent on the gates
  };
  const Case cases[] = {
      {"nothing queued", rf::RfZpx6B01, false, false, 0, 0},
      {"a join never run", rf::RfZpx6B01, true, false, 0, 5000},
      {"a join finishing after 2.5 s", rf::RfZpx6B01, true, false, 2500, 2500},
      {"band-switch work on a single-band chip is not waited for", rf::RfZpx6B01, false, true, 0, 0},
      {"nothing queued, dual-band chip", rf::RfZpx6B02, false, false, 0, 0},
      {"band-switch work never run, dual-band chip", rf::RfZpx6B02, false, true, 0, 5000},
      {"both never run, dual-band chip", rf::RfZpx6B02, true, true, 0, 10000},
      {"both finishing after 1.5 s, dual-band chip", rf::RfZpx6B02, true, true, 1500, 1500},
  };
  // The rest of the halt (the chip's reset and settle sleeps, the timers'
  // flush) as the card without queued work takes it.
  uint64_t baseMs[2] = {0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t took = HaltWithQueuedWork(c.rfChip, c.joinQueued, c.bandQueued, c.finishAfterMs);
    uint64_t& base = baseMs[c.rfChip == rf::RfZpx6B02 ? 1 : 0];
    if (!c.joinQueued && !c.bandQueued) {
      base = took;
      // The halt's own sleeps: 1 ms after the software reset, 200 ms
      // after the EEPROM command.
      EXPECT_GE(took, 201u);
      EXPECT_LT(took, 1000u);
      continue;
    }
    ASSERT_NE(base, 0u) << "the case without queued work comes first";
    EXPECT_GE(took, base + c.waitMs);
    // Less than one further wait slice beyond the gates' part.
    EXPECT_LT(took, base + c.waitMs + 1000);
  }
}

}  // namespace
