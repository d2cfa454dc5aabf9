// NDIS packets and buffers: descriptors from pools, the buffer chain, the
// counts NDIS caches per packet, the out-of-band data and per-packet info.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr UINT PAGE_SIZE = 4096;

// An NDIS buffer describes (virtual address, length) of packet data.
struct NDIS_BUFFER {
  NDIS_BUFFER* Next;
  PVOID VirtualAddress;
  UINT ByteCount;        // current length
  UINT DescribedLength;  // length at allocation; the most it may be adjusted to
  NDIS_HANDLE Pool;
};
using PNDIS_BUFFER = NDIS_BUFFER*;

// Per-packet information slots (the numbering NDIS uses).
enum NDIS_PER_PACKET_INFO {
  TcpIpChecksumPacketInfo,
  IpSecPacketInfo,
  TcpLargeSendPacketInfo,
  ClassificationHandlePacketInfo,
  NdisReserved,
  ScatterGatherListPacketInfo,
  Ieee8021pPriority,
  OriginalPacketInfo,
  PacketCancelId,
  MaxPerPacketInfo
};

struct SCATTER_GATHER_ELEMENT {
  NDIS_PHYSICAL_ADDRESS Address;
  ULONG Length;
  ULONG_PTR Reserved;
};
// Followed in memory by NumberOfElements - 1 further elements.
struct SCATTER_GATHER_LIST {
  ULONG NumberOfElements;
  ULONG_PTR Reserved;
  SCATTER_GATHER_ELEMENT Elements[1];
};
using PSCATTER_GATHER_LIST = SCATTER_GATHER_LIST*;

// The part NDIS keeps: buffer chain and the counts cached by NdisQueryPacket.
struct NDIS_PACKET_PRIVATE {
  UINT PhysicalCount;
  UINT TotalLength;
  PNDIS_BUFFER Head;
  PNDIS_BUFFER Tail;
  NDIS_HANDLE Pool;
  UINT Count;
  ULONG Flags;
  BOOLEAN ValidCounts;
  UCHAR NdisPacketFlags;
  USHORT NdisPacketOobOffset;
};

struct NDIS_PACKET_OOB_DATA {
  ULONGLONG TimeToSend;
  ULONGLONG TimeSent;
  UINT HeaderSize;
  UINT SizeMediaSpecificInfo;
  PVOID MediaSpecificInformation;
  NDIS_STATUS Status;
};

// The miniport's private area. NDIS 5 gives two or three pointer slots; the
// driver here keeps the queue link and, on receive packets, its Rfd in the
// first slot, the cached physical page count, buffer count and total length
// with their valid flag, and the transmit path's own link beside them, so six
// pointer slots hold all of it without overlaying.
inline constexpr size_t kMiniportReservedSlots = 6;
inline constexpr size_t kProtocolReservedMax = 8 * sizeof(PVOID);

struct NDIS_PACKET {
  NDIS_PACKET_PRIVATE Private;
  alignas(PVOID) UCHAR MiniportReserved[kMiniportReservedSlots * sizeof(PVOID)];
  NDIS_PACKET_OOB_DATA Oob;
  PVOID PerPacketInfo[MaxPerPacketInfo];
  // The environment's own record of who holds the packet.
  ULONG_PTR WrapperOwner;
  NDIS_HANDLE WrapperMiniport;
  UINT ProtocolReservedLength;
  alignas(PVOID) UCHAR ProtocolReserved[kProtocolReservedMax];
};
using PNDIS_PACKET = NDIS_PACKET*;
using PPNDIS_PACKET = PNDIS_PACKET*;
static_assert(offsetof(NDIS_PACKET, MiniportReserved) % alignof(PVOID) == 0);
static_assert(sizeof(NDIS_PACKET{}.MiniportReserved) == kMiniportReservedSlots * sizeof(PVOID));

inline PVOID& NDIS_PER_PACKET_INFO_FROM_PACKET(PNDIS_PACKET packet, NDIS_PER_PACKET_INFO info) {
  return packet->PerPacketInfo[info];
}
inline PVOID NDIS_GET_PACKET_CANCEL_ID(PNDIS_PACKET packet) {
  return packet->PerPacketInfo[PacketCancelId];
}
inline void NDIS_SET_PACKET_CANCEL_ID(PNDIS_PACKET packet, PVOID id) {
  packet->PerPacketInfo[PacketCancelId] = id;
}
inline UINT NDIS_GET_PACKET_PRIORITY(PNDIS_PACKET packet) {
  return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(packet->PerPacketInfo[Ieee8021pPriority]));
}
inline void NDIS_SET_PACKET_HEADER_SIZE(PNDIS_PACKET packet, UINT size) { packet->Oob.HeaderSize = size; }
inline UINT NDIS_GET_PACKET_HEADER_SIZE(PNDIS_PACKET packet) { return packet->Oob.HeaderSize; }
inline void NDIS_SET_PACKET_STATUS(PNDIS_PACKET packet, NDIS_STATUS status) { packet->Oob.Status = status; }
inline NDIS_STATUS NDIS_GET_PACKET_STATUS(PNDIS_PACKET packet) { return packet->Oob.Status; }

// Pools. NumberOfOverflowDescriptors more may be had beyond the pool size.
void NdisAllocatePacketPool(PNDIS_STATUS status, PNDIS_HANDLE poolHandle, UINT numberOfDescriptors,
                            UINT protocolReservedLength);
void NdisAllocatePacketPoolEx(PNDIS_STATUS status, PNDIS_HANDLE poolHandle,
                              UINT numberOfDescriptors, UINT numberOfOverflowDescriptors,
                              UINT protocolReservedLength);
void NdisFreePacketPool(NDIS_HANDLE poolHandle);
UINT NdisPacketPoolUsage(NDIS_HANDLE poolHandle);
void NdisAllocatePacket(PNDIS_STATUS status, PNDIS_PACKET* packet, NDIS_HANDLE poolHandle);
void NdisFreePacket(PNDIS_PACKET packet);
// Empties the buffer chain and the counts for reuse; keeps the pool.
void NdisReinitializePacket(PNDIS_PACKET packet);

void NdisChainBufferAtFront(PNDIS_PACKET packet, PNDIS_BUFFER buffer);
void NdisChainBufferAtBack(PNDIS_PACKET packet, PNDIS_BUFFER buffer);
void NdisUnchainBufferAtFront(PNDIS_PACKET packet, PNDIS_BUFFER* buffer);
void NdisUnchainBufferAtBack(PNDIS_PACKET packet, PNDIS_BUFFER* buffer);
// Any out pointer may be null. Counts are computed once and cached until
// the chain changes or NdisRecalculatePacketCounts.
void NdisQueryPacket(PNDIS_PACKET packet, PUINT physicalBufferCount, PUINT bufferCount,
                     PNDIS_BUFFER* firstBuffer, PUINT totalPacketLength);
void NdisRecalculatePacketCounts(PNDIS_PACKET packet);

void NdisAllocateBufferPool(PNDIS_STATUS status, PNDIS_HANDLE poolHandle, UINT numberOfDescriptors);
void NdisFreeBufferPool(NDIS_HANDLE poolHandle);
void NdisAllocateBuffer(PNDIS_STATUS status, PNDIS_BUFFER* buffer, NDIS_HANDLE poolHandle,
                        PVOID virtualAddress, UINT length);
void NdisFreeBuffer(PNDIS_BUFFER buffer);
void NdisQueryBuffer(PNDIS_BUFFER buffer, PVOID* virtualAddress, PUINT length);
void NdisQueryBufferSafe(PNDIS_BUFFER buffer, PVOID* virtualAddress, PUINT length, UINT priority);
void NdisGetNextBuffer(PNDIS_BUFFER current, PNDIS_BUFFER* next);
// The new length must not exceed the length the buffer was allocated with.
void NdisAdjustBufferLength(PNDIS_BUFFER buffer, UINT length);
// Pages the buffer's data spans (1 for an empty buffer).
UINT NDIS_BUFFER_TO_SPAN_PAGES(PNDIS_BUFFER buffer);
