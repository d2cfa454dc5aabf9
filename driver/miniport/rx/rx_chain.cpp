// The Rfd chains a reassembled frame is made of, and the view each Rfd's
// packet gives of its buffer: trimming bytes off the front (a fresh NDIS
// buffer over the rest of the receive buffer), appending a fragment behind
// the head, and giving a chain back with every view restored.
#include "driver/miniport/rx/rx_chain.h"

#include "driver/miniport/core/adapter.h"

namespace {

// Replaces the packet's first buffer by one over the receive buffer from
// Offset on, Length bytes long. FALSE (the packet left without a first
// buffer of its own) when no NDIS buffer can be had.
BOOLEAN ReplaceFirstBuffer(AdapterContext* Adapter, Rfd* Descriptor, ULONG Offset, ULONG Length) {
  PNDIS_BUFFER old = nullptr;
  NdisUnchainBufferAtFront(Descriptor->Packet, &old);
  if (old != nullptr) NdisFreeBuffer(old);
  Descriptor->Buffer = nullptr;
  NDIS_STATUS status;
  PNDIS_BUFFER buffer = nullptr;
  NdisAllocateBuffer(&status, &buffer, Adapter->RxBufferPool, Descriptor->BufferVirtual + Offset,
                     kRxBufferBytes - Offset);
  if (status != NDIS_STATUS_SUCCESS) {
    NdisRecalculatePacketCounts(Descriptor->Packet);
    return FALSE;
  }
  NdisAdjustBufferLength(buffer, Length);
  NdisChainBufferAtFront(Descriptor->Packet, buffer);
  NdisRecalculatePacketCounts(Descriptor->Packet);
  Descriptor->Buffer = buffer;
  return TRUE;
}

// The buffer's view restored: the whole receive buffer, nothing trimmed.
void RestoreView(AdapterContext* Adapter, Rfd* Descriptor) {
  Descriptor->Trimmed = 0;
  Descriptor->Data = Descriptor->BufferVirtual;
  Descriptor->DataLength = 0;
  if (Descriptor->Buffer != nullptr && Descriptor->Buffer->VirtualAddress == Descriptor->BufferVirtual) {
    NdisAdjustBufferLength(Descriptor->Buffer, kRxBufferBytes);
    return;
  }
  // A failed allocation leaves the Rfd without its buffer until the next
  // restore succeeds; its packet is never indicated without one.
  ReplaceFirstBuffer(Adapter, Descriptor, 0, kRxBufferBytes);
}

}  // namespace

void MpInitRfdChain(Rfd* Descriptor) {
  Descriptor->ChainNext = nullptr;
  Descriptor->ChainLast = Descriptor;
  Descriptor->ChainCount = 1;
  Descriptor->Trimmed = 0;
}

ULONG MpRfdLength(const Rfd* Descriptor) { return Descriptor->FrameLength; }

// The bytes the Rfd's own buffer shows (a chain head's FrameLength also
// counts its fragments).
ULONG MpRfdOwnLength(const Rfd* Descriptor) {
  if (Descriptor->Buffer == nullptr) return 0;
  PVOID data = nullptr;
  UINT length = 0;
  NdisQueryBuffer(Descriptor->Buffer, &data, &length);
  return length;
}

BOOLEAN MpTrimRfdFront(AdapterContext* Adapter, Rfd* Descriptor, ULONG Count, BOOLEAN Undo) {
  ULONG own = MpRfdOwnLength(Descriptor);
  LONG amount = 0;
  if (!Undo) {
    if (Count > own) return FALSE;
    amount = static_cast<LONG>(Count);
    Descriptor->Trimmed += Count;
  } else {
    amount = -static_cast<LONG>(Descriptor->Trimmed);
    Descriptor->Trimmed = 0;
  }
  if (amount == 0) return Descriptor->Buffer != nullptr;
  Descriptor->FrameLength = static_cast<ULONG>(static_cast<LONG>(Descriptor->FrameLength) - amount);
  own = static_cast<ULONG>(static_cast<LONG>(own) - amount);
  Descriptor->Data = Descriptor->BufferVirtual + Descriptor->Trimmed;
  Descriptor->DataLength = static_cast<USHORT>(own);
  return ReplaceFirstBuffer(Adapter, Descriptor, Descriptor->Trimmed, own);
}

BOOLEAN MpAppendFragment(AdapterContext* Adapter, Rfd* Head, Rfd* Fragment, ULONG HeaderBytes) {
  if (!MpTrimRfdFront(Adapter, Fragment, HeaderBytes, FALSE)) return FALSE;
  Head->ChainLast->ChainNext = Fragment;
  Head->ChainLast = Fragment;
  Fragment->ChainNext = nullptr;
  PNDIS_BUFFER buffer = nullptr;
  NdisUnchainBufferAtFront(Fragment->Packet, &buffer);
  NdisRecalculatePacketCounts(Fragment->Packet);
  NdisChainBufferAtBack(Head->Packet, buffer);
  NdisRecalculatePacketCounts(Head->Packet);
  Head->FrameLength += MpRfdOwnLength(Fragment);
  Head->ChainCount += 1;
  return TRUE;
}

Rfd* MpDetachChainBuffers(PNDIS_PACKET Packet) {
  Rfd* head = MpRfdOfPacket(Packet);
  // Each extra Rfd's buffer goes back to its own packet, from the back of
  // the chain; a packet already detached keeps its one buffer.
  for (ULONG i = 1; i < head->ChainCount; ++i) {
    UINT buffers = 0;
    NdisRecalculatePacketCounts(Packet);
    NdisQueryPacket(Packet, nullptr, &buffers, nullptr, nullptr);
    if (buffers <= 1) break;
    PNDIS_BUFFER buffer = nullptr;
    NdisUnchainBufferAtBack(Packet, &buffer);
    Rfd* owner = nullptr;
    for (Rfd* r = head->ChainNext; r != nullptr; r = r->ChainNext) {
      if (r->Buffer == buffer) owner = r;
    }
    if (owner == nullptr) {
      NdisFreeBuffer(buffer);  // not one of the chain's: cannot happen
      continue;
    }
    NdisChainBufferAtFront(owner->Packet, buffer);
    NdisRecalculatePacketCounts(owner->Packet);
  }
  NdisRecalculatePacketCounts(Packet);
  return head;
}

void MpReleaseRfdChain(AdapterContext* Adapter, Rfd* Head) {
  if (Head->ChainCount > 1) MpDetachChainBuffers(Head->Packet);
  Rfd* descriptor = Head;
  while (descriptor != nullptr) {
    Rfd* next = descriptor->ChainNext;
    RestoreView(Adapter, descriptor);
    MpInitRfdChain(descriptor);
    MpReturnRfd(Adapter, descriptor);
    descriptor = next;
  }
}

void MpReleaseChainTail(AdapterContext* Adapter, Rfd* Head) {
  if (Head->ChainCount > 1) MpDetachChainBuffers(Head->Packet);
  Rfd* descriptor = Head->ChainNext;
  Head->ChainNext = nullptr;
  Head->ChainLast = Head;
  Head->ChainCount = 1;
  while (descriptor != nullptr) {
    Rfd* next = descriptor->ChainNext;
    RestoreView(Adapter, descriptor);
    MpInitRfdChain(descriptor);
    MpReturnRfd(Adapter, descriptor);
    descriptor = next;
  }
}

void MpReleaseDefragPacket(AdapterContext* Adapter, Rfd* Head) {
  MpDetachChainBuffers(Head->Packet);
  MpReleaseRfdChain(Adapter, Head);
}

void MpReleaseRxPacket(AdapterContext* Adapter, PNDIS_PACKET Packet) {
  MpReleaseRfdChain(Adapter, MpDetachChainBuffers(Packet));
}
