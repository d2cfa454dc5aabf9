// Notification events and interlocked operations. Event waits go through
// the clock, so a timed wait costs no wall time in virtual mode.
#include <atomic>

#include "platform/kernel/clock/clock.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/ndis/ndis_sync.h"

// Builds notification events on an atomic flag and the clock: setting stores the flag and notifies
// the clock, and a wait has the clock test the flag until it is set or the deadline passes. The
// interlocked operations work directly on the caller's LONG.
void NdisInitializeEvent(PNDIS_EVENT event) {
  kernel::detail::CheckCallLevel("NdisInitializeEvent");
  std::atomic_ref<ULONG>(event->Signalled).store(0);
}

void NdisSetEvent(PNDIS_EVENT event) {
  kernel::detail::CheckCallLevel("NdisSetEvent");
  // Stored before the notify, so a waiter that rechecks on it sees the flag. It stays set until
  // reset, since waiting does not consume it.
  std::atomic_ref<ULONG>(event->Signalled).store(1);
  kernel::Clock::Get().Notify();
}

void NdisResetEvent(PNDIS_EVENT event) {
  kernel::detail::CheckCallLevel("NdisResetEvent");
  std::atomic_ref<ULONG>(event->Signalled).store(0);
}

BOOLEAN NdisWaitEvent(PNDIS_EVENT event, UINT msToWait) {
  kernel::detail::CheckCallLevel("NdisWaitEvent");
  kernel::Clock& clock = kernel::Clock::Get();
  // Zero means no time limit, not a poll.
  kernel::Clock::Time deadline =
      msToWait == 0 ? kernel::Clock::kForever : clock.Now() + msToWait * kernel::Clock::kMillisecond;
  bool signalled = clock.WaitUntil(
      deadline, [event] { return std::atomic_ref<ULONG>(event->Signalled).load() != 0; });
  return signalled ? TRUE : FALSE;
}

LONG NdisInterlockedIncrement(LONG* addend) {
  // fetch_add returns the old value, so 4 becomes 5 and 5 is returned.
  return std::atomic_ref<LONG>(*addend).fetch_add(1) + 1;
}

LONG NdisInterlockedDecrement(LONG* addend) {
  return std::atomic_ref<LONG>(*addend).fetch_sub(1) - 1;
}

LONG NdisInterlockedExchange(LONG* target, LONG value) {
  return std::atomic_ref<LONG>(*target).exchange(value);
}
