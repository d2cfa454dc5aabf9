// The receive pipeline every frame that survives the ring walk goes
// through: protocol version, address filter with the duplicate cache,
// protection checks with reassembly, dispatch by type with the frame-class
// check, conversion to 802.3. Callers hold AdapterLock.
#pragma once

#include "driver/miniport/rx/rx_ring.h"
#include "driver/miniport/rx/rx_state.h"

// Runs the stages; the pipeline result (RxPipelineResult) is what to
// indicate, null when nothing.
void MpProcessReceivedFrame(AdapterContext* Adapter, Rfd* Frame);

// The stages, each TRUE to go on; FALSE has released what it keeps not.
BOOLEAN MpCheckProtocolVersion(AdapterContext* Adapter, Rfd* Frame);
BOOLEAN MpFilterReceivedFrame(AdapterContext* Adapter, Rfd* Frame);
BOOLEAN MpDefragment(AdapterContext* Adapter, Rfd* Frame);
BOOLEAN MpDispatchReceivedFrame(AdapterContext* Adapter, Rfd* Frame);
BOOLEAN MpConvertToEthernet(AdapterContext* Adapter, Rfd* Frame);

// TRUE when the NDIS promiscuous filter lets the frame through.
BOOLEAN MpPromiscuousAccepts(const AdapterContext* Adapter, const Rfd* Frame);

// The duplicate cache, keyed by (transmitter, sequence, fragment).
BOOLEAN MpIsDuplicate(const DupCacheTable* Cache, const UCHAR* Address, USHORT Sequence, UCHAR Fragment);
void MpRecordDup(DupCacheTable* Cache, const UCHAR* Address, USHORT Sequence, UCHAR Fragment,
                 LONGLONG Time);

// The reassembly table.
LONG MpFindDefragSlot(const DefragSlot* Table, const UCHAR* Address, USHORT Sequence, UCHAR Fragment);
LONG MpFindFreeDefragSlot(const DefragSlot* Table);
// Releases every used slot whose expiry lies before Time.
void MpExpireDefragSlots(AdapterContext* Adapter, LONGLONG Time);

// The peer-state table and the frame classes of its senders.
PeerStateEntry* MpFindPeerEntry(PeerStateBucket* Table, const UCHAR* Address);
PeerStateEntry* MpAddPeerEntry(PeerStateBucket* Table, const UCHAR* Address);
void MpSetPeerState(AdapterContext* Adapter, const UCHAR* Address, ULONG Operation);
ULONG MpGetPeerFrameClass(AdapterContext* Adapter, const UCHAR* Address, ULONG Length, ULONG* State);
void MpDispatchMgmtFrame(AdapterContext* Adapter, Rfd* Frame);

// 802.3 conversion helpers.
void MpHandleCiscoSnapFrame(AdapterContext* Adapter, Rfd* Frame, ULONG IvLength);
BOOLEAN MpEqualMemoryReverse(const UCHAR* A, const UCHAR* B, LONG Length);

