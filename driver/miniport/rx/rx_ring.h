// Receive frame descriptors (Rfds), their three lists (free, attached to
// the receive ring, indicated to the protocol), and the calls of the
// receive ring: hand-over and refill of descriptors, the return of an Rfd,
// the ring rebuild after a reset, and the ring walk the interrupt's
// deferred handler runs.
#pragma once

#include "driver/miniport/core/record_width.h"
#include "driver/miniport/rx/rx_descriptor.h"
#include "platform/kernel/ndis/ndis.h"

// Rfd flags.
inline constexpr ULONG kRfdHeldByProtocol = 0x1;  // indicated with success status
inline constexpr ULONG kRfdIndicatedResources = 0x8;  // indicated with resources status

struct Rfd {
  LIST_ENTRY Link;  // on one of the three lists
  // The receive buffer and what describes it (made at initialisation). The
  // packet's first buffer always describes this Rfd's own buffer, starting
  // Trimmed bytes in.
  PNDIS_PACKET Packet;
  PNDIS_BUFFER Buffer;
  USHORT DescriptorIndex;  // of the ring descriptor it is attached to
  PUCHAR BufferVirtual;
  NDIS_PHYSICAL_ADDRESS BufferPhysical;
  RxDescriptor Completed;  // the descriptor as the chip filled it
  ULONG Flags;
  ULONG FrameLength;
  // The current view of the frame, laid out as a holder (FrameBuffer): 16
  // bytes, 8-aligned, in both widths.
  alignas(8) PUCHAR Data;
  alignas(8) USHORT DataLength;
  // Reassembly chain: the head holds the last Rfd and the count.
  alignas(8) Rfd* ChainNext;  // past the view's 16 bytes
  Rfd* ChainLast;
  ULONG ChainCount;
  ULONG Trimmed;  // bytes taken off the front of the buffer view
  UCHAR ReturnMark;  // cleared on every return to the free list
};
static_assert(sizeof(Rfd) == ByWidth(96, 128));

struct RfdList {
  LIST_ENTRY Head;
  ULONG Count;
};

struct AdapterContext;

// The Rfd a receive packet carries in its first miniport-reserved slot.
inline Rfd*& MpRfdOfPacket(PNDIS_PACKET Packet) {
  return *reinterpret_cast<Rfd**>(Packet->MiniportReserved);
}

// The Rfd whose list link is `Entry`.
inline Rfd* MpRfdOfLink(PLIST_ENTRY Entry) { return ContainingRecord<Rfd>(Entry, offsetof(Rfd, Link)); }

// Hands the descriptor at the next index to the chip with the Rfd's buffer;
// FALSE when no descriptor is free. Caller holds AdapterLock.
BOOLEAN MpAttachRfdToRing(AdapterContext* Adapter, Rfd* Descriptor);
// The Rfd goes to the tail of the free list; the oldest free Rfd then goes
// to the ring when a descriptor is free and no reset runs. Caller holds
// AdapterLock.
void MpReturnRfd(AdapterContext* Adapter, Rfd* Descriptor);
// The descriptor at Index is free again; the oldest free Rfd takes it.
// Caller holds AdapterLock.
void MpRefillRxDescriptor(AdapterContext* Adapter, ULONG Index);
// Rebuilds the ring from the free list and drops every pending
// reassembly. Caller holds AdapterLock.
void MpResetReceiveRing(AdapterContext* Adapter);
// The ring walk of the interrupt's deferred handler; called with
// AdapterLock held, which it releases only around the indications.
void MpProcessReceiveRing(AdapterContext* Adapter);

// The return handler's steps for an indicated packet (caller holds
// AdapterLock): the head leaves the indicated list; its view is restored
// and every Rfd of its chain goes back with MpReturnRfd.
void MpUnlinkHeldRfd(AdapterContext* Adapter, Rfd* Descriptor);
void MpReturnIndicatedChain(AdapterContext* Adapter, Rfd* Descriptor);
