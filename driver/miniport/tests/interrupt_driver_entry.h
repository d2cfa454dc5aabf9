// A driver entry for interrupt tests: registers only the driver's four
// interrupt handlers, so a test's miniport instance takes the card's
// interrupts through the real ISR and deferred handler.
#pragma once

#include "driver/miniport/interrupts/interrupts.h"
#include "platform/kernel/ndis/ndis.h"
#include "platform/kernel/tests/test_miniport_registration.h"

inline uint32_t InterruptTestDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  using kernel::testing::RegisterTestMiniport;
  return RegisterTestMiniport(driverObject, registryPath, [](NDIS_MINIPORT_CHARACTERISTICS& c) {
    c.ISRHandler = MpIsr;
    c.HandleInterruptHandler = MpHandleInterrupt;
    c.EnableInterruptHandler = MpEnableInterrupt;
    c.DisableInterruptHandler = MpDisableInterrupt;
  });
}
