// The one clock of the machine: every timer, stall, sleep and wait of the
// kernel environment, and the machine's own time (TSF, air time), read and
// wait on it.
//
// Real mode follows the host's monotonic clock. Virtual mode advances only
// when every participating thread is waiting on the clock, and then jumps
// straight to the earliest deadline any of them waits for, so a 30-minute
// timer costs nothing and runs come out the same on every run. Scheduled
// callbacks run on one dispatcher thread in (deadline, scheduling order).
//
// Participating threads: the environment's own threads, and every thread
// that has used the clock (Now, a wait, a schedule) until it ends or calls
// Leave(). A participant blocked outside the platform (joining a thread,
// a foreign mutex) marks that with an IdleScope, or virtual time stops.
// When it stops so while a waiter's deadline is due (virtual time must
// advance) for longer than the stall bound in real time, with every holder
// asleep in the kernel all that while, the clock reports the participants
// that hold it, once per stall, instead of freezing silently. A holder that
// runs or waits for a processor is slow, not stuck: a busy machine, however
// busy, makes no stall report.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <mutex>
#include <string>

namespace kernel {

enum class ClockMode { Virtual, Real };

class Clock {
 public:
  using Time = uint64_t;  // nanoseconds since the clock started
  static constexpr Time kForever = UINT64_MAX;
  static constexpr Time kMicrosecond = 1000;
  static constexpr Time kMillisecond = 1000 * kMicrosecond;
  static constexpr Time kSecond = 1000 * kMillisecond;

  static Clock& Get();

  // Switch between virtual and real time; allowed only while no thread
  // waits and nothing is scheduled (the host does it before it starts).
  void SetMode(ClockMode mode);
  ClockMode Mode();

  Time Now();

  // Waits until `ready` (evaluated with the clock's lock held) is true or
  // the deadline passes. True when ready. `ready` must not wait. While the
  // caller sleeps, `ready` is evaluated by the thread that notifies or
  // moves time: it may take what it finds (a lock, a queued item) for the
  // caller, since a true result ends the caller's wait, but must not read
  // the thread's own state (thread_local values).
  bool WaitUntil(Time deadline, const std::function<bool()>& ready);
  void SleepUntil(Time deadline);
  void SleepFor(Time duration);

  // Evaluates the sleeping waiters' conditions on the calling thread and
  // wakes only those whose condition holds or whose deadline has come.
  // Call after changing state a waiter's condition reads (after Lock() is
  // given up).
  void Notify();

  // The clock's lock, for state that wait conditions read.
  std::unique_lock<std::mutex> Lock();

  // Runs `callback` on the dispatcher thread at `when` (or as soon as
  // possible when that has passed). With a non-zero `period` it runs again
  // every `period` after that, under the same id, until cancelled.
  // Callbacks with equal times run in the order they were scheduled.
  uint64_t ScheduleAt(Time when, std::function<void()> callback, Time period = 0);
  // Removes a scheduled callback; false when it was not scheduled (it has
  // run, is running, or was cancelled). Does not wait for a running one.
  bool Cancel(uint64_t id);
  bool IsScheduled(uint64_t id);
  // Removes every scheduled callback (tests, between cases).
  void CancelAll();

  // Waits until the dispatcher has nothing due now and is not running a
  // callback (other threads' queues have their own quiesce calls).
  void WaitDispatcherIdle();

  // Work the dispatcher thread does between callbacks, before the next
  // one (the interrupt lines' passes, so that an interrupt a callback
  // raises is taken on the same thread once the callback ends): `due`
  // (called under the clock's lock, must not wait) tells whether there is
  // any; `run` (called without the lock) does it.
  void SetDispatcherSafePoint(std::function<bool()> due, std::function<void()> run);
  // Under Lock(): whether the dispatcher thread runs a callback and will
  // reach its safe point when it ends, that is, it is not waiting on the
  // clock (idle or inside the callback). Another thread must take the
  // work while this is false.
  bool DispatcherReachesSafePointLocked() const;

  void Join();
  void Leave();

  // Starts a detached thread that participates from its first instant (so
  // time cannot run past work it is about to pick up).
  void SpawnParticipant(std::function<void()> body);
  // The same thread, for the caller to join once its body has left the
  // clock: nothing of it is still ending when the caller goes on.
  std::thread StartParticipant(std::function<void()> body);

  // A report of a stall: virtual time has been held for `heldFor` real
  // nanoseconds, while a wait is due, by the participants in `holders`
  // (one line each: the thread's name and id), which neither wait on the
  // clock nor are inside an IdleScope.
  struct Stall {
    Time virtualNow = 0;
    Time heldFor = 0;
    std::string holders;
  };
  using StallHandler = std::function<void(const Stall&)>;
  static constexpr Time kDefaultStallBound = 10 * kSecond;
  // Sets the real-time bound and the handler of stall reports (nullptr:
  // the report is written to standard error). The handler runs on the
  // clock's watch thread, without the clock's lock.
  void SetStallReport(Time bound, StallHandler handler);

  // Names the calling thread in stall reports (as the OS names it otherwise).
  static void NameThread(const std::string& name);

  // Marks the calling participant as waiting outside the platform.
  class IdleScope {
   public:
    IdleScope();
    ~IdleScope();
    IdleScope(const IdleScope&) = delete;
    IdleScope& operator=(const IdleScope&) = delete;
  };

 private:
  Clock();
  struct State;
  State* state_;
  friend class IdleScope;
};

}  // namespace kernel
