// The site survey every card runs when it starts: the tests, fuzz targets
// and benchmarks that bring a card up wait for it to end before they begin,
// so that its probes and channel changes do not mix with what they check.
#pragma once

#include "driver/miniport/core/adapter.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/hardware/interrupt_host.h"
#include "platform/kernel/ndis/ndis.h"

namespace miniport_testing {

// Runs the machine (virtual time, 10 ms steps) until the adapter's survey
// has ended; FALSE if it still runs after `limitMs`.
inline bool WaitForSurveyEnd(AdapterContext* Adapter, unsigned limitMs = 10000) {
  for (unsigned t = 0;; t += 10) {
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    const bool running = Adapter->SurveyRunning != 0;
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    if (!running) break;
    if (t >= limitMs) return false;
    kernel::Clock::Get().SleepFor(10 * kernel::Clock::kMillisecond);
  }
  kernel::Clock::Get().WaitDispatcherIdle();
  kernel::WaitForInterruptsIdle();
  return true;
}

}  // namespace miniport_testing
