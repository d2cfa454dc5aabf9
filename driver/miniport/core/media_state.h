// What the operating system sees of the link: the media state the driver
// indicates (with a record of why in the event ring), whether the link is
// alive by the beacons and directed frames of the last window, and the
// 2-second supervision step that follows it and starts reconnects; and the
// BSSID and basic-rate register writers the MAC uses around a connection.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Records and indicates Status (NDIS_STATUS_MEDIA_CONNECT or _DISCONNECT)
// and logs Reason; a repeat of the recorded state is dropped unless Force.
// Nothing happens outside D0. Takes AdapterLock itself and lets it go
// around the indication: called without it (a caller inside its own hold
// lets the lock go around the call).
void MpSetMediaState(AdapterContext* Adapter, NDIS_STATUS Status, BOOLEAN Force, ULONG Reason);
// TRUE with the radio off; FALSE with no link; else TRUE when a slot of the
// window saw a beacon or a directed frame. Caller holds AdapterLock.
BOOLEAN MpLinkActive(AdapterContext* Adapter);
// Follows MpLinkActive with the media state. Caller holds AdapterLock,
// which is let go around the media state's change.
void MpUpdateLinkState(AdapterContext* Adapter);
// One supervision step: the window slot, the reconnect attempt when the
// link is gone, the media state. Called without AdapterLock (it takes it,
// and starts a survey after releasing it).
void MpLinkSupervision(AdapterContext* Adapter);
// The beacon and ATIM timing of the own IBSS or access point into the
// chip, and the beacon interrupts enabled where they are needed (an ATIM
// window, or an access point). Caller holds AdapterLock.
void MpProgramBeaconTiming(AdapterContext* Adapter);
// The basic-rate bit map into the chip.
void MpWriteBasicRates(AdapterContext* Adapter);
// The BSSID registers (I/O 0x2E, 16 bits; 0x30, 32 bits).
void MpWriteBssid(AdapterContext* Adapter, const UCHAR* Bssid);

// The count of reconnect attempts of every adapter of the driver.
extern ULONG MpReconnectAttempts;
