// Receive frame descriptors (Rfds) and their three lists (free, attached
// to the receive ring, held by the protocol), as far as the return-packet
// handler needs them. The receive ring itself joins here.
#pragma once

#include "platform/kernel/ndis.h"

inline constexpr ULONG kRfdHeldByProtocol = 0x1;  // Rfd flags bit 0

struct Rfd {
  LIST_ENTRY Link;      // on one of the three lists
  Rfd* ChainNext;       // next Rfd of a reassembled frame
  ULONG Flags;
  PNDIS_PACKET Packet;  // the packet indicated for this Rfd
  // The receive buffer and what describes it (made at initialisation).
  PNDIS_BUFFER Buffer;
  PUCHAR BufferVirtual;
  NDIS_PHYSICAL_ADDRESS BufferPhysical;
  USHORT DescriptorIndex;  // of the ring descriptor it is attached to
};

struct RfdList {
  LIST_ENTRY Head;
  ULONG Count;
};

struct AdapterContext;

// The Rfd a receive packet carries in its first miniport-reserved slot.
inline Rfd*& MpRfdOfPacket(PNDIS_PACKET Packet) {
  return *reinterpret_cast<Rfd**>(Packet->MiniportReserved);
}

// Caller holds AdapterLock.
void MpUnlinkHeldRfd(AdapterContext* Adapter, Rfd* Descriptor);
// Caller holds AdapterLock.
void MpReinitializeRfdPacket(AdapterContext* Adapter, Rfd* Descriptor);
// Caller holds AdapterLock.
void MpReturnRfdToFreeList(AdapterContext* Adapter, Rfd* Descriptor);
