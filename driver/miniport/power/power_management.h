// The power-management and Wake-on-LAN back ends the PnP OID cases call.
// Until their own code lands, power_management_interim.cpp gives each a
// body.
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// Only the low byte of the state is used.
void MpSetPowerState(AdapterContext* Adapter, const ULONG* NewState);
// A wake-up pattern record whose mask and pattern bytes lie in the buffer
// the caller checked. NDIS_STATUS_SUCCESS, NDIS_STATUS_FAILURE or
// NDIS_STATUS_RESOURCES (no free slot).
NDIS_STATUS MpAddWakePattern(AdapterContext* Adapter, const UCHAR* Pattern);
void MpRemoveWakePattern(AdapterContext* Adapter, const UCHAR* Pattern);
// Flag 1 magic packet, flag 2 pattern match.
void MpEnableWakeUp(AdapterContext* Adapter, const ULONG* Flags);
// The queried power state becomes D3 (4).
void MpSetQueriedPowerState(AdapterContext* Adapter);
