// Deferred work of the environment for hosts and tests: queuing a DPC and
// waiting until every deferred callback has run.
#pragma once

#include <functional>

namespace kernel {

// Runs `routine` at dispatch level on the dispatcher thread, after what is
// already due.
void QueueDpc(std::function<void()> routine);

// Waits (on the clock) until no timer callback or DPC is due or running and
// the work-item queue is empty and idle. Timers armed for later stay armed.
void WaitForDeferredWork();

}  // namespace kernel
