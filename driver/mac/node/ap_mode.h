// Access-point mode: the start and the network the access point runs, the
// answers to a station's authentication and association, the relay of
// data between stations, the disassociations, the ageing of idle stations,
// the media state NDIS sees, and the send path's hooks (packets held for
// dozing stations, unreachable stations). The station table itself is
// station_table.h.
//
// Every call runs with AdapterLock held unless its line says otherwise.
#pragma once

#include "driver/mac/node/station_table.h"
#include "platform/kernel/ndis/ndis.h"

struct AdapterContext;
struct Rfd;

// OID_ZX_AP_MODE's set (called without AdapterLock): 1 makes the adapter
// an access point and starts it; 0 disassociates every station, starts
// the table afresh and leaves AP mode. Other values change nothing.
void MacApSetMode(AdapterContext* Adapter, ULONG Mode);
// The waiting packets completed, the table reset, the network started.
void MacApStart(AdapterContext* Adapter);
// The network start on the home channel.
void MacApStartNetwork(AdapterContext* Adapter);
// The access point's part of the network start: BSSID, capability, beacon
// interval, SSID, DTIM, beacon timing and the beacon itself.
void MacApConfigureNetwork(AdapterContext* Adapter);
// MpFlushWaitingSends under AdapterLock (the caller does not hold it).
void MpFlushWaitingSendsLocked(AdapterContext* Adapter);
// A fresh challenge text for the next shared-key authentication.
void MacApNewChallenge(AdapterContext* Adapter);

// NDIS sees the access point connected; LinkUp follows whether any
// station is associated.
void MacApUpdateMediaState(AdapterContext* Adapter);
// The roaming timer's step: idle stations disassociated or removed.
void MacApAgeStations(AdapterContext* Adapter);

// Disassociation with the reason; FALSE when no frame buffer was free.
BOOLEAN MacApSendDisassociation(AdapterContext* Adapter, const UCHAR* Station, ULONG Length, USHORT Reason);
// Every associated station: disassociated with reason 1.
void MacApDisassociateAll(AdapterContext* Adapter);
// A station's disassociation came in: it stays authenticated.
void MacApDisassociateStation(AdapterContext* Adapter, const UCHAR* Station);

// The answers to a station's management frames (from the management
// receive dispatch in AP mode). Authentication: FALSE when no buffer was
// free. Association: TRUE when answered or no buffer was free, FALSE when
// the station may not associate. Reassociation is answered as an
// association; FALSE always.
BOOLEAN MacApAnswerAuthentication(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length);
BOOLEAN MacApAnswerAssociation(AdapterContext* Adapter, const UCHAR* Request, ULONG Length, ULONG Reserved);
BOOLEAN MacApAnswerReassociation(AdapterContext* Adapter, const UCHAR* Request, ULONG Length);

// The Ethernet packet of the Rfd's view goes back out on the air from the
// access point (FromDS); FALSE when no frame buffer was free or it does
// not fit.
BOOLEAN MacApRelayFrame(AdapterContext* Adapter, Rfd* Frame);

// The send path's hooks in AP mode. Hold: TRUE when the packet was put on
// the power-save hold queue for its dozing station (it is completed when
// sent after the station wakes, or by a flush). Reachable: FALSE when the
// destination failed too many frames in a row (the drop is counted).
BOOLEAN MacApHoldPacket(AdapterContext* Adapter, PNDIS_PACKET Packet);
BOOLEAN MacApStationReachable(AdapterContext* Adapter, PNDIS_PACKET Packet);
