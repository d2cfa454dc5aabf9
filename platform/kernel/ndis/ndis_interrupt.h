// Miniport interrupts: registration of the ISR/DPC pair on a function's
// interrupt line (level-sensitive, shareable), synchronisation with the ISR,
// and the flush of queued DPCs and timer callbacks.
//
// While the line is asserted the environment calls the ISRs connected to it
// at device level, in registration order, until one recognises the
// interrupt; an interrupt nobody recognises is offered again only once the
// line changes. When the recognising ISR asks for it, HandleInterrupt runs
// at dispatch level (one DPC queued at a time) and then EnableInterrupt.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

enum NDIS_INTERRUPT_MODE { NdisInterruptLevelSensitive = 0, NdisInterruptLatched = 1 };

// Valid between NdisMRegisterInterrupt and NdisMDeregisterInterrupt.
struct NDIS_MINIPORT_INTERRUPT {
  PVOID Connection;  // the environment's record while registered, else null
};
using PNDIS_MINIPORT_INTERRUPT = NDIS_MINIPORT_INTERRUPT*;

// Connects the ISR and HandleInterrupt handlers of the miniport to the line
// of its PCI function. NDIS_STATUS_RESOURCE_CONFLICT when another
// connection holds the line unshared (or this one asks for it unshared
// while it is taken); NDIS_STATUS_FAILURE when the adapter has no function,
// no ISR handler, or does not request the ISR.
NDIS_STATUS NdisMRegisterInterrupt(PNDIS_MINIPORT_INTERRUPT interrupt,
                                   NDIS_HANDLE miniportAdapterHandle, UINT interruptVector,
                                   UINT interruptLevel, BOOLEAN requestIsr,
                                   BOOLEAN sharedInterrupt, NDIS_INTERRUPT_MODE interruptMode);
// Passive level. When it returns no ISR of the connection runs and no DPC
// of it is queued or running.
void NdisMDeregisterInterrupt(PNDIS_MINIPORT_INTERRUPT interrupt);

// Runs `synchronizeFunction(synchronizeContext)` at device level, never at
// the same time as the connection's ISR; returns what it returns.
using PKSYNCHRONIZE_ROUTINE = BOOLEAN (*)(PVOID synchronizeContext);
BOOLEAN NdisMSynchronizeWithInterrupt(PNDIS_MINIPORT_INTERRUPT interrupt,
                                      PVOID synchronizeFunction, PVOID synchronizeContext);

// Passive level. Returns once every DPC and timer callback that is due or
// running has finished (timers armed for later stay armed).
void KeFlushQueuedDpcs();
