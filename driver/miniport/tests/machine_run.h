// Running the machine of an air test in virtual time: steps of a few
// milliseconds, after each of which the dispatcher and the interrupt are
// left idle, until a condition on the adapter holds.
#pragma once

#include <cstdint>
#include <functional>

#include "driver/miniport/core/adapter.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/hardware/interrupt_host.h"

namespace miniport_testing {

// Runs for `ms` of virtual time in `stepMs` steps, or until `done` holds
// (checked under AdapterLock after each step); TRUE when it held.
inline bool RunMachine(AdapterContext* adapter, uint64_t ms, uint64_t stepMs,
                       const std::function<bool(AdapterContext*)>& done = nullptr) {
  for (uint64_t t = 0; t < ms; t += stepMs) {
    kernel::Clock::Get().SleepFor(stepMs * kernel::Clock::kMillisecond);
    kernel::Clock::Get().WaitDispatcherIdle();
    kernel::WaitForInterruptsIdle();
    if (done == nullptr) continue;
    NdisAcquireSpinLock(&adapter->AdapterLock);
    const bool met = done(adapter);
    NdisReleaseSpinLock(&adapter->AdapterLock);
    if (met) return true;
  }
  return false;
}

}  // namespace miniport_testing
