// Reset of the whole environment between tests.
#include "platform/kernel/checking.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/deferred.h"
#include "platform/kernel/internal.h"
#include "platform/kernel/kernel_host.h"
#include "platform/kernel/memory_faults.h"
#include "platform/kernel/miniport_host.h"

namespace kernel {

void ResetEnvironment() {
  detail::ResetTimers();
  Clock::Get().CancelAll();
  detail::ResetWorkItems();
  WaitForDeferredWork();
  detail::ResetMiniports();
  detail::ResetPorts();
  detail::ResetLockOrders();
  detail::ResetMemory();
  ClearMemoryFaults();
  detail::ResetErrorLog();
  SetRegistrationPolicy(RegistrationPolicy{});
  ClearViolations();
}

}  // namespace kernel
