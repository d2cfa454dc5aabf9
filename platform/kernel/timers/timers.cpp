// Miniport timers on the clock's dispatcher, DPCs, stalls, sleeps and the
// system time.
#include <cstdio>
#include <memory>
#include <mutex>
#include <map>

#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/timers/deferred.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/ndis/ndis_timer.h"
#include "platform/kernel/timers/timer_host.h"

namespace kernel {

namespace {

// 1 January 2026 in 100 ns units since 1 January 1601: the system time at
// virtual time 0, so runs are the same every day.
constexpr uint64_t kVirtualEpoch = 134116992000000000ull;
constexpr uint64_t kHundredNanoseconds = 100;

// A timer is in the map from its arming until it is cancelled or, for a one-shot, until its
// callback starts. The mutex also covers the changes that arming, firing and cancelling make to
// ScheduleId.
struct TimerState {
  std::mutex mutex;
  std::map<const NDIS_MINIPORT_TIMER*, TimerArming> armed;  // with when and how each was armed
};
// The state is never deleted, so a callback that runs while the program is ending still finds it.
TimerState& Timers() {
  static TimerState* state = new TimerState;
  return *state;
}

// Runs a deferred callback as the dispatcher does: at dispatch level, and
// checks that the callback gave back every lock it took.
void RunAtDispatch(const char* what, const std::function<void()>& routine) {
  IrqlScope level(DISPATCH_LEVEL);
  // The count is compared with the one before the call and not with zero, so only locks the
  // routine itself left held are reported.
  size_t heldBefore = HeldLockCount();
  routine();
  if (HeldLockCount() != heldBefore) {
    ReportViolation(ViolationKind::LockHeldOnReturn, what);
  }
}

// Arms or rearms a timer. The lock is held from the cancel to the last store, so a callback that
// comes due at once waits in its first block until the id and the map entry are in place.
void Arm(NDIS_MINIPORT_TIMER* timer, UINT milliseconds, bool periodic) {
  Clock& clock = Clock::Get();
  TimerState& state = Timers();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (timer->ScheduleId != 0) clock.Cancel(timer->ScheduleId);
  // Both are copied now, so the later call does not read them from the timer's memory.
  PNDIS_TIMER_FUNCTION function = timer->TimerFunction;
  PVOID context = timer->FunctionContext;
  // Its callback works for the adapter it was initialised for, or for the
  // one its arming worked for.
  NDIS_HANDLE adapter = timer->MiniportHandle != nullptr ? timer->MiniportHandle : CurrentAdapter();
  Clock::Time delay = Clock::Time{milliseconds} * Clock::kMillisecond;
  // The id is known only after scheduling; the callback reads it from the
  // cell under the timer lock.
  auto idCell = std::make_shared<uint64_t>(0);
  auto fire = [timer, function, context, periodic, idCell, adapter] {
    {
      TimerState& s = Timers();
      std::lock_guard<std::mutex> guard(s.mutex);
      // A one-shot leaves the map before its routine runs, so the routine may arm it again. The id
      // guards a newer arming: if schedule 7 is already firing while the timer is rearmed as 8,
      // the callback of 7 finds 8 in the timer and leaves it armed. The map is looked up first, so
      // a timer that was freed and dropped is not read.
      if (!periodic && s.armed.count(timer) != 0 && timer->ScheduleId == *idCell) {
        timer->ScheduleId = 0;
        s.armed.erase(timer);
      }
    }
    // The timer lock is released by now. The routine may set or cancel timers, which takes the
    // same mutex, and that mutex cannot be taken twice by one thread.
    AdapterScope working(adapter);
    RunAtDispatch("timer callback",
                  [function, context] { function(nullptr, context, nullptr, nullptr); });
  };
  // Armed at 3 s for 1000 ms, a timer is due at 4 s. A periodic one also waits a full period
  // before it first fires, then repeats every 1 s.
  const Clock::Time due = clock.Now() + delay;
  uint64_t id = clock.ScheduleAt(due, fire, periodic ? delay : 0);
  *idCell = id;
  timer->ScheduleId = id;
  state.armed[timer] = TimerArming{due, periodic ? delay : 0, timer->MiniportHandle};
}

}  // namespace

void QueueDpc(std::function<void()> routine) {
  Clock& clock = Clock::Get();
  // The adapter is noted when the DPC is queued, since the dispatcher thread that runs it later
  // has no other way to know whose work it is.
  clock.ScheduleAt(clock.Now(), [routine = std::move(routine), adapter = CurrentAdapter()] {
    AdapterScope working(adapter);
    RunAtDispatch("DPC", routine);
  });
}

namespace detail {

// Looks for armed timers that start in the range from `begin` up to but not including `begin +
// length`. Each is reported, cancelled and dropped. The id is read from the timer itself, so this
// has to run while the memory is still readable.
void CheckTimersIn(const void* begin, size_t length) {
  TimerState& state = Timers();
  auto b = reinterpret_cast<uintptr_t>(begin);
  std::lock_guard<std::mutex> lock(state.mutex);
  for (auto it = state.armed.begin(); it != state.armed.end();) {
    auto p = reinterpret_cast<uintptr_t>(it->first);
    if (p >= b && p < b + length) {
      char text[64];
      std::snprintf(text, sizeof text, "armed timer %p", static_cast<const void*>(it->first));
      ReportViolation(ViolationKind::FreedLiveObject, text);
      Clock::Get().Cancel(it->first->ScheduleId);
      it = state.armed.erase(it);
    } else {
      ++it;
    }
  }
}

void ReportTimersArmedFor(NDIS_HANDLE adapter) {
  TimerState& state = Timers();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const auto& [timer, arming] : state.armed) {
    // This is the handle from the timer's initialisation, not the current adapter that Arm falls
    // back on for the callback, so a timer set up with a null handle is not matched to an adapter
    // here.
    if (arming.Adapter != adapter) continue;
    // Left armed (not cancelled here): what it does when it fires is
    // checked too.
    char text[96];
    std::snprintf(text, sizeof text, "timer %p armed when HaltHandler returned", static_cast<const void*>(timer));
    ReportViolation(ViolationKind::TimerArmedAtHalt, text);
  }
}

void ResetTimers() {
  TimerState& state = Timers();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The ids are read from the timers themselves, so the memory of each armed timer must still
  // exist at this point.
  for (const auto& [timer, arming] : state.armed) Clock::Get().Cancel(timer->ScheduleId);
  state.armed.clear();
}

}  // namespace detail

// Returns a copy made under the lock, so it does not change when the timer is later rearmed or
// fires.
std::optional<TimerArming> ArmedTimer(const NDIS_MINIPORT_TIMER* timer) {
  TimerState& state = Timers();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto found = state.armed.find(timer);
  if (found == state.armed.end()) return std::nullopt;
  return found->second;
}

size_t ArmedTimerCount() {
  TimerState& state = Timers();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.armed.size();
}
}  // namespace kernel

void NdisMInitializeTimer(PNDIS_MINIPORT_TIMER timer, NDIS_HANDLE miniportAdapterHandle,
                          PNDIS_TIMER_FUNCTION timerFunction, PVOID functionContext) {
  kernel::detail::CheckCallLevel("NdisMInitializeTimer");
  timer->TimerFunction = timerFunction;
  timer->FunctionContext = functionContext;
  timer->MiniportHandle = miniportAdapterHandle;
  // Zero means that nothing is scheduled. Arm reads this field first, so a timer must be
  // initialised before it is first set, and not again while it is armed, or its pending schedule
  // could no longer be cancelled.
  timer->ScheduleId = 0;
}

void NdisMSetTimer(PNDIS_MINIPORT_TIMER timer, UINT millisecondsToDelay) {
  kernel::detail::CheckCallLevel("NdisMSetTimer");
  // For a refused adapter the call ends here and the timer's earlier state is left as it was.
  if (kernel::detail::RefuseHaltedAdapter(timer->MiniportHandle, "NdisMSetTimer")) return;
  kernel::Arm(timer, millisecondsToDelay, false);
}

void NdisMSetPeriodicTimer(PNDIS_MINIPORT_TIMER timer, UINT millisecondPeriod) {
  kernel::detail::CheckCallLevel("NdisMSetPeriodicTimer");
  if (kernel::detail::RefuseHaltedAdapter(timer->MiniportHandle, "NdisMSetPeriodicTimer")) return;
  kernel::Arm(timer, millisecondPeriod, true);
}

void NdisMCancelTimer(PNDIS_MINIPORT_TIMER timer, PBOOLEAN timerCancelled) {
  kernel::detail::CheckCallLevel("NdisMCancelTimer");
  kernel::TimerState& state = kernel::Timers();
  std::lock_guard<std::mutex> lock(state.mutex);
  bool pending = false;
  // A timer that was never armed, or a one-shot whose callback has begun, is not in the map and
  // gives FALSE. TRUE needs both the map entry and a successful cancel on the clock.
  if (state.armed.erase(timer) != 0) {
    pending = kernel::Clock::Get().Cancel(timer->ScheduleId);
    timer->ScheduleId = 0;
  }
  *timerCancelled = pending ? TRUE : FALSE;
}

void NdisGetCurrentSystemTime(PLARGE_INTEGER systemTime) {
  // The clock counts nanoseconds and the system time counts units of 100 ns, so 1 ms on the clock
  // adds 10,000.
  systemTime->QuadPart = static_cast<LONGLONG>(
      kernel::kVirtualEpoch + kernel::Clock::Get().Now() / kernel::kHundredNanoseconds);
}

// Passes the time on the clock, so on virtual time no processor is kept busy. Unlike NdisMSleep it
// makes no level check, because a stall is allowed at dispatch level.
void NdisStallExecution(UINT microsecondsToStall) {
  kernel::Clock::Get().SleepFor(kernel::Clock::Time{microsecondsToStall} *
                                kernel::Clock::kMicrosecond);
}

void NdisMSleep(ULONG microsecondsToSleep) {
  kernel::detail::CheckCallLevel("NdisMSleep");
  kernel::Clock::Get().SleepFor(kernel::Clock::Time{microsecondsToSleep} *
                                kernel::Clock::kMicrosecond);
}
