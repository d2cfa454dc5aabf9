// The microsecond delay and the I/O-bus delay unit.
#include "driver/hal/hal_delay.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "platform/kernel/execution/execution.h"
#include "platform/kernel/ndis/ndis_timer.h"

namespace {

// Waits by stalling the processor, sleeping or reading a port, depending on the length asked for
// and the execution level.
constexpr ULONG kStallStep = 50;
constexpr ULONG kEnvironmentAsksIrql = 1;

}  // namespace

void HalDelay(AdapterContext* Adapter, ULONG Microseconds) {
  if (Microseconds < kStallStep) {
    NdisStallExecution(Microseconds);
    return;
  }
  // Sleeping is allowed only at passive level; elsewhere the wait must stall.
  const bool passive =
      Adapter->Environment == kEnvironmentAsksIrql && kernel::CurrentIrql() == PASSIVE_LEVEL;
  if (passive) {
    NdisMSleep(Microseconds);
    return;
  }
  // 1000 us makes 20 stalls, while 130 us makes two and lasts 100 us.
  for (ULONG step = 0; step < Microseconds / kStallStep; ++step) NdisStallExecution(kStallStep);
}

void HalBusDelay(AdapterContext* Adapter, UINT Units) {
  for (UINT unit = 0; unit < Units; ++unit) (void)HalRead8(Adapter, RegBusDelay);
}
