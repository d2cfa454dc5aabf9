// Virtual time, timers, events, sleeps and work items.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/timers/deferred.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/checked_environment.h"
#include "platform/kernel/timers/timer_host.h"

namespace kernel::testing {
namespace {

using std::chrono::steady_clock;

constexpr UINT kThirtyMinutesMs = 30 * 60 * 1000;

struct Firing {
  std::vector<std::string>* log;
  std::string name;
  NDIS_EVENT* done = nullptr;
  KIRQL level = 0xFF;
  int count = 0;
};

void RecordFiring(PVOID, PVOID context, PVOID, PVOID) {
  auto* firing = static_cast<Firing*>(context);
  firing->level = CurrentIrql();
  ++firing->count;
  if (firing->log != nullptr) firing->log->push_back(firing->name);
  if (firing->done != nullptr) NdisSetEvent(firing->done);
}

class ClockTimerTest : public CheckedEnvironment {};

TEST_F(ClockTimerTest, ThirtyMinuteTimerFiresAtOnceInWallTimeAtDispatchLevel) {
  NDIS_EVENT done;
  NdisInitializeEvent(&done);
  Firing firing{nullptr, "t", &done};
  NDIS_MINIPORT_TIMER timer;
  NdisMInitializeTimer(&timer, nullptr, RecordFiring, &firing);
  LARGE_INTEGER before, after;
  NdisGetCurrentSystemTime(&before);
  auto wallStart = steady_clock::now();
  NdisMSetTimer(&timer, kThirtyMinutesMs);
  ASSERT_TRUE(NdisWaitEvent(&done, 0));
  NdisGetCurrentSystemTime(&after);
  // It did not wait out its thirty minutes of wall time (however busy the
  // machine, a virtual timer never takes that long).
  EXPECT_LT(steady_clock::now() - wallStart, std::chrono::milliseconds(kThirtyMinutesMs));
  // 100 ns units: exactly thirty minutes passed on the clock.
  EXPECT_EQ(after.QuadPart - before.QuadPart, LONGLONG{kThirtyMinutesMs} * 10000);
  EXPECT_EQ(firing.level, DISPATCH_LEVEL);
  EXPECT_EQ(firing.count, 1);
}

// Callbacks run in deadline order; equal deadlines in the order armed.
TEST_F(ClockTimerTest, FiringOrderIsByDeadlineThenArmOrderOnEveryRun) {
  struct Arm {
    const char* name;
    UINT ms;
  };
  const std::vector<Arm> arms = {{"a", 50}, {"b", 10}, {"c", 50}, {"d", 0}, {"e", 10}, {"f", 50}};
  const std::vector<std::string> expected = {"d", "b", "e", "a", "c", "f"};
  for (int run = 0; run < 3; ++run) {
    std::vector<std::string> log;
    std::vector<Firing> firings;
    firings.reserve(arms.size());
    std::vector<NDIS_MINIPORT_TIMER> timers(arms.size());
    for (size_t i = 0; i < arms.size(); ++i) {
      firings.push_back({&log, arms[i].name});
      NdisMInitializeTimer(&timers[i], nullptr, RecordFiring, &firings[i]);
    }
    for (size_t i = 0; i < arms.size(); ++i) NdisMSetTimer(&timers[i], arms[i].ms);
    NdisMSleep(100 * 1000);
    WaitForDeferredWork();
    EXPECT_EQ(log, expected) << "run " << run;
  }
}

TEST_F(ClockTimerTest, RearmingReplacesTheDelay) {
  Firing firing{nullptr, "t"};
  NDIS_MINIPORT_TIMER timer;
  NdisMInitializeTimer(&timer, nullptr, RecordFiring, &firing);
  NdisMSetTimer(&timer, 100);
  NdisMSetTimer(&timer, 500);
  NdisMSleep(200 * 1000);
  WaitForDeferredWork();
  EXPECT_EQ(firing.count, 0);
  NdisMSleep(300 * 1000);
  WaitForDeferredWork();
  EXPECT_EQ(firing.count, 1);
}

TEST_F(ClockTimerTest, PeriodicTimerRepeatsUntilCancelled) {
  Firing firing{nullptr, "p"};
  NDIS_MINIPORT_TIMER timer;
  NdisMInitializeTimer(&timer, nullptr, RecordFiring, &firing);
  NdisMSetPeriodicTimer(&timer, 100);
  NdisMSleep(1050 * 1000);
  WaitForDeferredWork();
  EXPECT_EQ(firing.count, 10);
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(&timer, &cancelled);
  EXPECT_TRUE(cancelled);
  NdisMSleep(1000 * 1000);
  WaitForDeferredWork();
  EXPECT_EQ(firing.count, 10);
}

TEST_F(ClockTimerTest, ArmedTimerTellsDueTimeAndPeriodUntilDisarmed) {
  Firing firing{nullptr, "a"};
  NDIS_MINIPORT_TIMER oneShot, periodic;
  NdisMInitializeTimer(&oneShot, nullptr, RecordFiring, &firing);
  NdisMInitializeTimer(&periodic, nullptr, RecordFiring, &firing);
  EXPECT_FALSE(ArmedTimer(&oneShot).has_value());

  const Clock::Time start = Clock::Get().Now();
  NdisMSetTimer(&oneShot, 30);
  NdisMSetPeriodicTimer(&periodic, 50);
  ASSERT_TRUE(ArmedTimer(&oneShot).has_value());
  EXPECT_EQ(ArmedTimer(&oneShot)->Due, start + 30 * Clock::kMillisecond);
  EXPECT_EQ(ArmedTimer(&oneShot)->Period, 0u);
  ASSERT_TRUE(ArmedTimer(&periodic).has_value());
  EXPECT_EQ(ArmedTimer(&periodic)->Period, 50 * Clock::kMillisecond);
  EXPECT_EQ(ArmedTimerCount(), 2u);

  NdisMSleep(40 * 1000);
  WaitForDeferredWork();
  EXPECT_FALSE(ArmedTimer(&oneShot).has_value());  // fired
  EXPECT_TRUE(ArmedTimer(&periodic).has_value());
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(&periodic, &cancelled);
  EXPECT_FALSE(ArmedTimer(&periodic).has_value());
  EXPECT_EQ(ArmedTimerCount(), 0u);
}

TEST_F(ClockTimerTest, CancelReportsWhetherTheTimerWasPending) {
  Firing firing{nullptr, "t"};
  NDIS_MINIPORT_TIMER timer;
  NdisMInitializeTimer(&timer, nullptr, RecordFiring, &firing);
  BOOLEAN cancelled = FALSE;

  NdisMCancelTimer(&timer, &cancelled);  // never armed
  EXPECT_FALSE(cancelled);

  NdisMSetTimer(&timer, 100);
  NdisMCancelTimer(&timer, &cancelled);  // armed
  EXPECT_TRUE(cancelled);
  NdisMSleep(200 * 1000);
  WaitForDeferredWork();
  EXPECT_EQ(firing.count, 0);

  NdisMSetTimer(&timer, 10);
  NdisMSleep(20 * 1000);
  WaitForDeferredWork();
  NdisMCancelTimer(&timer, &cancelled);  // has fired
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(firing.count, 1);
}

// The callback spins (stalling, as dispatch-level code may) until the test
// lets it go; cancel must return while it still runs.
struct Spinner {
  NDIS_EVENT running;
  std::atomic<bool> release{false};
};
void SpinUntilReleased(PVOID, PVOID context, PVOID, PVOID) {
  auto* spinner = static_cast<Spinner*>(context);
  NdisSetEvent(&spinner->running);
  while (!spinner->release) NdisStallExecution(1000);
}

TEST_F(ClockTimerTest, CancelDoesNotWaitForARunningCallback) {
  Spinner spinner;
  NdisInitializeEvent(&spinner.running);
  NDIS_MINIPORT_TIMER timer;
  NdisMInitializeTimer(&timer, nullptr, SpinUntilReleased, &spinner);
  NdisMSetTimer(&timer, 5);
  ASSERT_TRUE(NdisWaitEvent(&spinner.running, 0));
  BOOLEAN cancelled = TRUE;
  NdisMCancelTimer(&timer, &cancelled);
  EXPECT_FALSE(cancelled);
  spinner.release = true;
  WaitForDeferredWork();
}

TEST_F(ClockTimerTest, EventWaitsTimeOutOnTheClockOrSeeTheSignal) {
  NDIS_EVENT event;
  NdisInitializeEvent(&event);
  Clock::Time start = Clock::Get().Now();
  EXPECT_FALSE(NdisWaitEvent(&event, 2000));
  EXPECT_EQ(Clock::Get().Now() - start, 2 * Clock::kSecond);

  NdisSetEvent(&event);
  EXPECT_TRUE(NdisWaitEvent(&event, 2000));
  EXPECT_TRUE(NdisWaitEvent(&event, 2000));  // a notification event stays set
  NdisResetEvent(&event);
  EXPECT_FALSE(NdisWaitEvent(&event, 1));
}

TEST_F(ClockTimerTest, SleepAndStallAdvanceTheClockByTheirLength) {
  Clock::Time start = Clock::Get().Now();
  NdisMSleep(1500);
  EXPECT_EQ(Clock::Get().Now() - start, 1500 * Clock::kMicrosecond);
  NdisStallExecution(20);
  EXPECT_EQ(Clock::Get().Now() - start, 1520 * Clock::kMicrosecond);
}

struct WorkRecord {
  NDIS_EVENT done;
  KIRQL level = 0xFF;
  int runs = 0;
};
void RecordWork(NDIS_WORK_ITEM*, PVOID context) {
  auto* record = static_cast<WorkRecord*>(context);
  record->level = CurrentIrql();
  ++record->runs;
  NdisSetEvent(&record->done);
}

TEST_F(ClockTimerTest, WorkItemRunsOnceAtPassiveLevel) {
  WorkRecord record;
  NdisInitializeEvent(&record.done);
  NDIS_WORK_ITEM item;
  NdisInitializeWorkItem(&item, RecordWork, &record);
  {
    // Scheduled from dispatch level, as timer callbacks do.
    IrqlScope dispatch(DISPATCH_LEVEL);
    EXPECT_EQ(NdisScheduleWorkItem(&item), NDIS_STATUS_SUCCESS);
  }
  ASSERT_TRUE(NdisWaitEvent(&record.done, 1000));
  WaitForDeferredWork();
  EXPECT_EQ(record.level, PASSIVE_LEVEL);
  EXPECT_EQ(record.runs, 1);
  // Once it has run it may be scheduled again.
  NdisResetEvent(&record.done);
  EXPECT_EQ(NdisScheduleWorkItem(&item), NDIS_STATUS_SUCCESS);
  ASSERT_TRUE(NdisWaitEvent(&record.done, 1000));
  WaitForDeferredWork();
  EXPECT_EQ(record.runs, 2);
}

}  // namespace
}  // namespace kernel::testing

namespace kernel::testing {
namespace {

// A participant that waits on the clock inside an IdleScope (nested, too)
// counts once: while another participant runs, virtual time stays where it
// is; once that one waits as well, time moves on to the deadlines.
TEST_F(ClockTimerTest, AClockWaitInsideAnIdleScopeCountsOnce) {
  Clock& clock = Clock::Get();
  const Clock::Time start = clock.Now();  // this thread participates
  std::atomic<bool> waiting{false};
  std::atomic<Clock::Time> wokeAt{0};
  std::thread idler([&] {
    clock.Join();
    {
      Clock::IdleScope outer;
      Clock::IdleScope inner;
      waiting = true;
      clock.SleepFor(Clock::kSecond);
      wokeAt = clock.Now();
    }
    clock.Leave();
  });
  while (!waiting) std::this_thread::yield();
  // This thread runs (outside every clock wait) for a while in real time.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(clock.Now(), start) << "time moved while a participant ran";
  EXPECT_EQ(wokeAt, 0u);
  clock.SleepFor(2 * Clock::kSecond);
  idler.join();
  // Woken at its deadline; still inside its scope it counts as idle, so
  // time may already be past it when it looks.
  EXPECT_GE(wokeAt, start + Clock::kSecond);
  EXPECT_LE(wokeAt, start + 2 * Clock::kSecond);
  EXPECT_EQ(clock.Now(), start + 2 * Clock::kSecond);
}

// A participant blocked outside the platform (joining a thread that waits
// for a foreign mutex) while another's deadline is due holds virtual time.
// The clock reports it, naming that thread and not the waiting one, within
// its stall bound in real time instead of freezing silently; once the
// blocker goes on, time moves again.
TEST_F(ClockTimerTest, AParticipantBlockedOutsideThePlatformIsReportedWithItsThread) {
  Clock& clock = Clock::Get();
  std::mutex reportLock;
  std::condition_variable reportCame;
  std::vector<Clock::Stall> stalls;
  struct RestoreReport {
    ~RestoreReport() { Clock::Get().SetStallReport(Clock::kDefaultStallBound, nullptr); }
  } restore;
  clock.SetStallReport(50 * Clock::kMillisecond, [&](const Clock::Stall& stall) {
    std::lock_guard<std::mutex> hold(reportLock);
    stalls.push_back(stall);
    reportCame.notify_all();
  });
  const Clock::Time start = clock.Now();
  std::mutex foreign;
  foreign.lock();
  std::atomic<bool> sleeperWoke{false};
  std::atomic<bool> blockerJoined{false};
  std::thread blocker([&] {
    Clock::NameThread("blocked joiner");
    clock.Join();
    blockerJoined = true;
    std::thread inner([&] { std::lock_guard<std::mutex> hold(foreign); });
    inner.join();
    clock.Leave();
  });
  while (!blockerJoined) std::this_thread::yield();
  std::thread sleeper([&] {
    Clock::NameThread("due sleeper");
    clock.SleepFor(Clock::kSecond);
    sleeperWoke = true;
    clock.Leave();
  });
  {
    Clock::IdleScope thisThreadWaitsOutside;
    std::unique_lock<std::mutex> hold(reportLock);
    // The report comes after 50 ms; a clock that never reports hangs here
    // until the test's own time limit.
    reportCame.wait(hold, [&] { return !stalls.empty(); });
  }
  Clock::Stall first;
  {
    std::lock_guard<std::mutex> hold(reportLock);
    if (!stalls.empty()) first = stalls[0];
  }
  EXPECT_FALSE(sleeperWoke) << "time moved past a blocked participant";
  foreign.unlock();
  {
    Clock::IdleScope joining;
    blocker.join();
    sleeper.join();
  }
  EXPECT_TRUE(sleeperWoke);
  ASSERT_FALSE(first.holders.empty()) << "no report of the held time";
  EXPECT_NE(first.holders.find("blocked joiner"), std::string::npos) << first.holders;
  EXPECT_EQ(first.holders.find("due sleeper"), std::string::npos) << first.holders;
  EXPECT_EQ(first.virtualNow, start);
  EXPECT_GE(first.heldFor, 50 * Clock::kMillisecond);
}

// A participant that holds virtual time because it works (it runs, or on a
// busy machine waits for a processor) is no stall, however long it works
// past the bound; once it sleeps outside the platform, the same hold is
// reported.
TEST_F(ClockTimerTest, AParticipantAtWorkIsNoStallHoweverLong) {
  Clock& clock = Clock::Get();
  std::mutex reportLock;
  std::condition_variable reportCame;
  std::vector<Clock::Stall> stalls;
  struct RestoreReport {
    ~RestoreReport() { Clock::Get().SetStallReport(Clock::kDefaultStallBound, nullptr); }
  } restore;
  constexpr Clock::Time kBound = 20 * Clock::kMillisecond;
  clock.SetStallReport(kBound, [&](const Clock::Stall& stall) {
    std::lock_guard<std::mutex> hold(reportLock);
    stalls.push_back(stall);
    reportCame.notify_all();
  });
  std::mutex foreign;
  foreign.lock();
  std::atomic<bool> working{true};
  std::atomic<bool> workerJoined{false};
  std::atomic<uint64_t> sum{0};
  std::thread worker([&] {
    Clock::NameThread("working participant");
    clock.Join();
    workerJoined = true;
    uint64_t x = 1;
    while (working) x = x * 6364136223846793005ull + 1442695040888963407ull;
    sum = x;
    // Then asleep on a lock outside the platform: a stall.
    { std::lock_guard<std::mutex> hold(foreign); }
    clock.Leave();
  });
  while (!workerJoined) std::this_thread::yield();
  std::atomic<bool> sleeperWoke{false};
  std::thread sleeper([&] {
    Clock::NameThread("due sleeper");
    clock.SleepFor(Clock::kSecond);
    sleeperWoke = true;
    clock.Leave();
  });
  Clock::IdleScope thisThreadWaitsOutside;
  // Twenty-five bounds of real time at work: the watch looks every 20 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(25 * kBound / Clock::kMillisecond));
  {
    std::lock_guard<std::mutex> hold(reportLock);
    EXPECT_TRUE(stalls.empty()) << "a working participant reported as a stall:\n" << stalls[0].holders;
  }
  EXPECT_FALSE(sleeperWoke) << "time moved past a participant at work";
  working = false;
  {
    std::unique_lock<std::mutex> hold(reportLock);
    reportCame.wait(hold, [&] { return !stalls.empty(); });
    EXPECT_NE(stalls.back().holders.find("working participant"), std::string::npos) << stalls.back().holders;
  }
  foreign.unlock();
  worker.join();
  sleeper.join();
  EXPECT_TRUE(sleeperWoke);
}

}  // namespace
}  // namespace kernel::testing
