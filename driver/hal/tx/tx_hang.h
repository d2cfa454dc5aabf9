// The transmit hang test of the hang check, and the recovery of a transmit
// ring whose descriptors the oldest chip revision has passed without
// clearing OWN.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// TRUE when the card reports a PCI error (status bits 11-15), or when the
// oldest frame posted on the low or the normal ring has stayed there for
// more than 2 hang checks (8 with power save) while the radio is on. Each
// call counts one check on each ring's oldest frame. Caller holds
// AdapterLock.
BOOLEAN HalDetectHang(AdapterContext* Adapter);

// Retires every frame posted on the ring when the chip has skipped ahead:
// a frame's last descriptor no longer owned after one still owned, or the
// chip's current-descriptor register outside the posted frames. The ring
// then continues at the chip's descriptor (when the register names one)
// and every descriptor's status word is cleared. Called by the transmit
// completion with AdapterLock held.
void HalRecoverNormalTxRing(AdapterContext* Adapter);
void HalRecoverLowTxRing(AdapterContext* Adapter);
