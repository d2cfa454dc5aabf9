// The power-management and Wake-on-LAN back ends the PnP OID cases call:
// the device power state, the wake-up patterns (wake_patterns.cpp) and the
// wake-up events; and the resume that the return to full power starts.
//
// They run from the OID set path at dispatch or passive level and take no
// AdapterLock; interrupts stay masked while the chip's wake registers are
// written and from a power change to low power until the resume restarts
// the chip.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Only the low byte of the state is used. D0 (1): the function back in
// D0, its PME status cleared, the PCI settings tuned again, the wake-up
// disarmed and the resume timer armed for 1 s. D1-D3: every timer of the
// MAC and the radio layer stopped; unless the chip is armed to wake, the
// link is left (disassociation, reason 8), the network type cleared and
// the RF switched off (under NDIS 5.1 LinkUp and IbssLinkUp cleared too).
void MpSetPowerState(AdapterContext* Adapter, const ULONG* NewState);
// A wake-up pattern record whose mask and pattern bytes lie in the buffer
// the caller checked. NDIS_STATUS_SUCCESS, NDIS_STATUS_FAILURE (a pattern
// the chip cannot match) or NDIS_STATUS_RESOURCES (no free slot).
NDIS_STATUS MpAddWakePattern(AdapterContext* Adapter, const UCHAR* Pattern);
// Removes every slot that holds the pattern (bytes and mask), or the
// own-address wake.
void MpRemoveWakePattern(AdapterContext* Adapter, const UCHAR* Pattern);
// Flag 1 magic packet, flag 2 pattern match; the chip is armed to wake
// while either is given.
void MpEnableWakeUp(AdapterContext* Adapter, const ULONG* Flags);
// The queried power state becomes D3 (4).
void MpSetQueriedPowerState(AdapterContext* Adapter);
