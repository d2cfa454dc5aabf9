// The receive buffers: making the Rfds at initialisation (each a lookaside
// block with its 2,400-byte non-cached shared buffer, its receive packet
// and the NDIS buffer over the data), attaching them to the receive ring,
// releasing them, and copying a reassembled chain's data out.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/shared_memory.h"

BOOLEAN MpAttachRfdToRing(AdapterContext* Adapter, Rfd* Descriptor) {
  if (Adapter->RxFreeDescriptors == 0) return FALSE;
  ULONG index = Adapter->RxNextDescriptor;
  RxDescriptor* descriptor = &Adapter->RxRingStart[index];
  Descriptor->DescriptorIndex = static_cast<USHORT>(index);
  descriptor->BufferAddress = Descriptor->BufferPhysical.u.LowPart;

  // The low half first (bits 12-15 kept, the buffer size), then the high
  // half with OWN, so that the chip never sees OWN before the rest.
  USHORT low = 0;
  NdisMoveMemory(&low, &descriptor->Status, sizeof low);
  low = static_cast<USHORT>((low & kRxKeptLowBits) | kRxBufferSizeField);
  NdisMoveMemory(&descriptor->Status, &low, sizeof low);
  bool last = index + 1 == Adapter->NumRxDesc;
  USHORT high = last ? kRxOwnHalfEndOfRing : kRxOwnHalf;
  NdisMoveMemory(reinterpret_cast<PUCHAR>(&descriptor->Status) + sizeof low, &high, sizeof high);

  Adapter->RxNextDescriptor = last ? 0 : index + 1;
  Adapter->RxFreeDescriptors -= 1;
  return TRUE;
}

namespace {

// A new Rfd joins the free list; the oldest free one goes to the ring when
// a descriptor is free.
void AddRfd(AdapterContext* Adapter, Rfd* Descriptor) {
  Descriptor->Flags |= kRfdHeldByDriver;
  InsertTailList(&Adapter->RfdFreeList.Head, &Descriptor->Link);
  Adapter->RfdFreeList.Count += 1;
  if (Adapter->RxFreeDescriptors == 0 || Adapter->ResetActive) return;
  auto* head = ContainingRecord<Rfd>(Adapter->RfdFreeList.Head.Flink, offsetof(Rfd, Link));
  RemoveEntryList(&head->Link);
  Adapter->RfdFreeList.Count -= 1;
  MpAttachRfdToRing(Adapter, head);
  InsertTailList(&Adapter->RfdRingList.Head, &head->Link);
  Adapter->RfdRingList.Count += 1;
}

void ReleaseRfdBuffer(AdapterContext* Adapter, Rfd* Descriptor) {
  SharedBlock block{Descriptor->BufferVirtual, Descriptor->BufferPhysical, kRxBufferBytes, FALSE};
  MpFreeSharedBlock(Adapter, &block);
  Descriptor->BufferVirtual = nullptr;
}

}  // namespace

ULONG MpAttachRfdPacket(AdapterContext* Adapter, Rfd* Descriptor) {
  Descriptor->ChainNext = nullptr;
  Descriptor->ChainLast = Descriptor;
  Descriptor->ChainCount = 1;
  Descriptor->Packet = nullptr;
  Descriptor->Buffer = nullptr;

  NDIS_STATUS status;
  PNDIS_PACKET packet = nullptr;
  NdisAllocatePacket(&status, &packet, Adapter->RxPacketPool);
  if (status != NDIS_STATUS_SUCCESS) return kFailPacket;

  // The NDIS buffer describes the whole receive buffer, so that the
  // receive path can set its length to each frame's (reassembled frames
  // are longer than MaxPktSize); it starts at MaxPktSize.
  UINT described = kRxBufferBytes;
  PNDIS_BUFFER buffer = nullptr;
  NdisAllocateBuffer(&status, &buffer, Adapter->RxBufferPool, Descriptor->BufferVirtual, described);
  if (status != NDIS_STATUS_SUCCESS) {
    NdisFreePacket(packet);
    return kFailNdisBuffer;
  }
  NdisAdjustBufferLength(buffer, Adapter->MaxPktSize < kRxBufferBytes ? Adapter->MaxPktSize : kRxBufferBytes);
  NDIS_SET_PACKET_HEADER_SIZE(packet, kRxPacketHeaderSize);
  NdisChainBufferAtFront(packet, buffer);
  NdisRecalculatePacketCounts(packet);
  MpRfdOfPacket(packet) = Descriptor;
  Descriptor->Packet = packet;
  Descriptor->Buffer = buffer;
  return 0;
}

void MpFreeRfd(AdapterContext* Adapter, Rfd* Descriptor) {
  if (Descriptor->Packet != nullptr) {
    PNDIS_BUFFER buffer = nullptr;
    NdisUnchainBufferAtFront(Descriptor->Packet, &buffer);
    if (buffer != nullptr) NdisFreeBuffer(buffer);
    NdisFreePacket(Descriptor->Packet);
  }
  ReleaseRfdBuffer(Adapter, Descriptor);
  NdisFreeToNPagedLookasideList(&Adapter->RfdLookaside, Descriptor);
}

NDIS_STATUS MpAllocateReceiveBuffers(AdapterContext* Adapter) {
  Adapter->RxFreeDescriptors = Adapter->NumRxDesc;
  Adapter->RxNextDescriptor = 0;
  InitializeListHead(&Adapter->RfdFreeList.Head);
  InitializeListHead(&Adapter->RfdRingList.Head);
  InitializeListHead(&Adapter->RfdHeldList.Head);
  Adapter->RfdFreeList.Count = 0;
  Adapter->RfdRingList.Count = 0;
  Adapter->RfdHeldList.Count = 0;

  ULONG lastFailure = 0;
  for (ULONG i = 0; i < Adapter->NumRfd; ++i) {
    auto* descriptor =
        static_cast<Rfd*>(NdisAllocateFromNPagedLookasideList(&Adapter->RfdLookaside));
    if (descriptor == nullptr) {
      lastFailure = kFailLookaside;
      continue;
    }
    NdisZeroMemory(descriptor, sizeof *descriptor);
    SharedBlock block{};
    if (!MpAllocateSharedBlock(Adapter, kRxBufferBytes, FALSE, &block)) {
      lastFailure = kFailSharedMemory;
      NdisFreeToNPagedLookasideList(&Adapter->RfdLookaside, descriptor);
      continue;
    }
    descriptor->BufferVirtual = static_cast<PUCHAR>(block.Virtual);
    descriptor->BufferPhysical = block.Physical;
    ULONG failure = MpAttachRfdPacket(Adapter, descriptor);
    if (failure != 0) {
      lastFailure = failure;
      ReleaseRfdBuffer(Adapter, descriptor);
      NdisFreeToNPagedLookasideList(&Adapter->RfdLookaside, descriptor);
      continue;
    }
    Adapter->TotalRfdCount += 1;
    AddRfd(Adapter, descriptor);
  }

  if (Adapter->TotalRfdCount > kMinimumRfds) return NDIS_STATUS_SUCCESS;
  NdisWriteErrorLogEntry(Adapter->MiniportHandle, NDIS_ERROR_CODE_OUT_OF_RESOURCES, 1, lastFailure);
  return NDIS_STATUS_RESOURCES;
}

LONG MpCopyRfdChain(Rfd* First, PUCHAR Destination, ULONG* Capacity) {
  ULONG copied = 0;
  for (Rfd* descriptor = First; descriptor != nullptr; descriptor = descriptor->ChainNext) {
    // An Rfd whose buffer could not be had again shows no bytes.
    if (descriptor->Buffer == nullptr) continue;
    PVOID data = nullptr;
    UINT length = 0;
    NdisQueryBuffer(descriptor->Buffer, &data, &length);
    if (copied + length > *Capacity) return -1;
    NdisMoveMemory(Destination + copied, data, length);
    copied += length;
  }
  *Capacity = copied;
  return static_cast<LONG>(copied);
}
