// Reset of the whole environment between tests.
#include "platform/kernel/execution/checking.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/timers/deferred.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/miniport/kernel_host.h"
#include "platform/kernel/memory/memory_faults.h"
#include "platform/kernel/miniport/miniport_host.h"

namespace kernel {

// Brings the environment's shared state back to its start by running each subsystem's reset in a
// fixed order. Deferred work is waited for before miniports and memory are reset, and violations
// are cleared last, so reports made by earlier resets go too.
void ResetEnvironment() {
  detail::ResetTimers();
  Clock::Get().CancelAll();
  detail::ResetWorkItems();
  WaitForDeferredWork();
  detail::ResetMiniports();
  detail::ResetPorts();
  detail::ResetHaltedAdapters();
  detail::ResetLockOrders();
  detail::ResetMemory();
  ClearMemoryFaults();
  detail::ResetErrorLog();
  SetRegistrationPolicy(RegistrationPolicy{});
  ClearViolations();
}

}  // namespace kernel
