// Chains of Rfds that a reassembled frame is made of, and the packet view
// of each Rfd's buffer. Callers hold AdapterLock.
#pragma once

#include "driver/miniport/rx/rx_ring.h"

// A chain of one, nothing trimmed.
void MpInitRfdChain(Rfd* Descriptor);
// Takes Count bytes off the front of the view (Undo clear), or restores the
// bytes taken (Undo set); the frame length follows. FALSE when the view
// cannot be rebuilt (no NDIS buffer) or Count is beyond the frame: the
// caller drops the frame.
BOOLEAN MpTrimRfdFront(AdapterContext* Adapter, Rfd* Descriptor, ULONG Count, BOOLEAN Undo);
// Appends Fragment, HeaderBytes trimmed off, behind the chain of Head.
BOOLEAN MpAppendFragment(AdapterContext* Adapter, Rfd* Head, Rfd* Fragment, ULONG HeaderBytes);
// Gives each extra Rfd's buffer back to its own packet; returns the head.
Rfd* MpDetachChainBuffers(PNDIS_PACKET Packet);
// Every Rfd of the chain back to the free list with its view restored.
void MpReleaseRfdChain(AdapterContext* Adapter, Rfd* Head);
// The same for every Rfd after the head; the head stays, a chain of one.
void MpReleaseChainTail(AdapterContext* Adapter, Rfd* Head);
void MpReleaseDefragPacket(AdapterContext* Adapter, Rfd* Head);
void MpReleaseRxPacket(AdapterContext* Adapter, PNDIS_PACKET Packet);
ULONG MpRfdLength(const Rfd* Descriptor);
// The bytes the Rfd's own buffer shows.
ULONG MpRfdOwnLength(const Rfd* Descriptor);
