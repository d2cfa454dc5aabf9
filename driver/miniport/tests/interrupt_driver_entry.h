// A driver entry for interrupt tests: registers only the driver's four
// interrupt handlers, so a test's miniport instance takes the card's
// interrupts through the real ISR and deferred handler.
#pragma once

#include "driver/miniport/interrupts.h"
#include "platform/kernel/ndis.h"

inline uint32_t InterruptTestDriverEntry(DRIVER_OBJECT* driverObject, NDIS_STRING* registryPath) {
  NDIS_HANDLE wrapper = nullptr;
  NdisMInitializeWrapper(&wrapper, driverObject, registryPath, nullptr);
  NDIS_MINIPORT_CHARACTERISTICS characteristics{};
  characteristics.MajorNdisVersion = 5;
  characteristics.MinorNdisVersion = 1;
  characteristics.ISRHandler = MpIsr;
  characteristics.HandleInterruptHandler = MpHandleInterrupt;
  characteristics.EnableInterruptHandler = MpEnableInterrupt;
  characteristics.DisableInterruptHandler = MpDisableInterrupt;
  return NdisMRegisterMiniport(wrapper, &characteristics, sizeof characteristics);
}
