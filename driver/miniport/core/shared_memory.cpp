// MpAllocateSharedResources: the DMA set-up and every block, pool and list
// of the frame paths, in their fixed order, each failure ending it with one
// out-of-resources entry in the system error log. Also the shared-block
// helpers that keep the diagnostic counters.
#include "driver/miniport/core/shared_memory.h"

#include "driver/miniport/core/adapter.h"

namespace {

// Ends the set-up: one error-log entry with the failing step's value.
NDIS_STATUS Fail(AdapterContext* Adapter, NDIS_STATUS Status, ULONG Value) {
  // The 1 is the count of values that follow it; Status passes through unchanged, so a caller can
  // log and return in one statement.
  NdisWriteErrorLogEntry(Adapter->MiniportHandle, NDIS_ERROR_CODE_OUT_OF_RESOURCES, 1, Value);
  return Status;
}

// Zero-filled non-paged memory with the driver's tag.
NDIS_STATUS AllocatePool(PVOID* Block, ULONG Length) {
  NDIS_STATUS status = NdisAllocateMemoryWithTag(Block, Length, kAdapterPoolTag);
  // Zeroing makes every pointer and list link in the block start out null, which the loops and
  // lists below build on.
  if (status == NDIS_STATUS_SUCCESS) NdisZeroMemory(*Block, Length);
  return status;
}

// Makes an array of Count records out of zero bytes. No constructor runs, so a record type must be
// valid when all zero. A failure is not logged here: the caller does that through Fail.
template <typename Record>
NDIS_STATUS AllocateRecords(Record** Records, ULONG Count) {
  PVOID block = nullptr;
  NDIS_STATUS status = AllocatePool(&block, Count * sizeof(Record));
  *Records = static_cast<Record*>(block);
  return status;
}

// Scatter-gather DMA, else map registers. A refused map-register request is
// asked again with one low Tcb fewer each time, until none is left.
NDIS_STATUS SetUpDma(AdapterContext* Adapter) {
  // FALSE asks for no 64-bit addresses, and the map registers below are requested with
  // NDIS_DMA_32BITS, so both ways stay within 32-bit bus addresses. AllocateRingBlock relies on
  // that when it takes only the low part of a physical address.
  if (NdisMInitializeScatterGatherDma(Adapter->MiniportHandle, FALSE, Adapter->MaxPktSize) ==
      NDIS_STATUS_SUCCESS) {
    Adapter->ResourceFlags |= kResourceScatterGather;
    return NDIS_STATUS_SUCCESS;
  }
  NDIS_STATUS status;
  // The lowered NumLowTcb is kept, and later sizes the low Tcb array and the slice blocks.
  // Starting from 2, a first refusal leaves 1 and asks again; a second leaves 0 and ends the loop
  // with the refusal still in status.
  for (;;) {
    status = NdisMAllocateMapRegisters(Adapter->MiniportHandle, 0, NDIS_DMA_32BITS,
                                       Adapter->NumTxLowDesc, Adapter->MaxPktSize);
    if (status == NDIS_STATUS_SUCCESS) break;
    // Catches a count that was 0 from the start, which the unsigned subtraction below would wrap
    // round.
    if (Adapter->NumLowTcb == 0) break;
    Adapter->NumLowTcb -= 1;
    if (Adapter->NumLowTcb == 0) break;
  }
  if (status != NDIS_STATUS_SUCCESS) return Fail(Adapter, status, kFailDma);
  Adapter->ResourceFlags |= kResourceMapRegisters;
  return NDIS_STATUS_SUCCESS;
}

// Pushes each record on the front of the free list, so the list runs from the last record to the
// first: three records come off as 2, 1, 0. The links point into one array, so a single record
// must not be freed by itself.
NDIS_STATUS AllocateActivePeerRecords(AdapterContext* Adapter) {
  NDIS_STATUS status = AllocateRecords(&Adapter->ActivePeerRecords, kActivePeerRecords);
  if (status != NDIS_STATUS_SUCCESS) return Fail(Adapter, status, kFailPoolMemory);
  for (ULONG i = 0; i < kActivePeerRecords; ++i) {
    ActivePeerEntry* entry = &Adapter->ActivePeerRecords[i];
    entry->Next = Adapter->ActivePeerFreeList;
    Adapter->ActivePeerFreeList = entry;
  }
  return NDIS_STATUS_SUCCESS;
}

// Gives each beacon record its own cached block and an empty View. If a block is refused midway,
// the earlier records keep theirs and the later ones stay zero, so a null Virtual marks a record
// without a block.
NDIS_STATUS AllocateBeaconBuffers(AdapterContext* Adapter) {
  NDIS_STATUS status = AllocateRecords(&Adapter->BeaconBuffers, kBeaconBuffers);
  if (status != NDIS_STATUS_SUCCESS) return Fail(Adapter, status, kFailPoolMemory);
  for (ULONG i = 0; i < kBeaconBuffers; ++i) {
    BeaconBuffer& beacon = Adapter->BeaconBuffers[i];
    SharedBlock block{};
    if (!MpAllocateSharedBlock(Adapter, Adapter->MaxPktSize + kBeaconBufferExtra, TRUE, &block)) {
      return Fail(Adapter, NDIS_STATUS_RESOURCES, kFailSharedMemory);
    }
    beacon.Virtual = static_cast<PUCHAR>(block.Virtual);
    beacon.Physical = block.Physical;
    beacon.Size = block.Length;
    beacon.View = {beacon.Virtual, 0};
  }
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS AllocateCoalesceBuffers(AdapterContext* Adapter) {
  // Scaled in place, so from here on the count is for the whole machine: 8 on 4 processors becomes
  // 32. A second run would multiply it again.
  Adapter->NumCoalesce *= static_cast<ULONG>(NdisSystemProcessorCount());
  NDIS_STATUS status = AllocateRecords(&Adapter->CoalesceRecords, Adapter->NumCoalesce);
  if (status != NDIS_STATUS_SUCCESS) return Fail(Adapter, status, kFailPoolMemory);

  NdisAllocateBufferPool(&status, &Adapter->CoalesceBufferPool, Adapter->NumCoalesce);
  if (status != NDIS_STATUS_SUCCESS) {
    // The field is set to null so that a refused pool cannot be mistaken for a live handle.
    Adapter->CoalesceBufferPool = nullptr;
    return Fail(Adapter, status, kFailBufferPool);
  }

  for (ULONG i = 0; i < Adapter->NumCoalesce; ++i) {
    CoalesceBuffer& buffer = Adapter->CoalesceRecords[i];
    SharedBlock block{};
    if (!MpAllocateSharedBlock(Adapter, Adapter->MaxPktSize + kCoalesceBufferExtra, TRUE, &block)) {
      return Fail(Adapter, NDIS_STATUS_RESOURCES, kFailSharedMemory);
    }
    PNDIS_BUFFER ndisBuffer = nullptr;
    // The NDIS buffer covers the block from its first byte, so kCoalesceDescribedExtra must not
    // exceed kCoalesceBufferExtra, or it would describe memory past the block's end.
    NdisAllocateBuffer(&status, &ndisBuffer, Adapter->CoalesceBufferPool, block.Virtual,
                       Adapter->MaxPktSize + kCoalesceDescribedExtra);
    if (status != NDIS_STATUS_SUCCESS) {
      // Only the local variable knows this block so far, so it has to be freed here or it would be
      // lost.
      MpFreeSharedBlock(Adapter, &block);
      return Fail(Adapter, status, kFailNdisBuffer);
    }
    // The record is filled and linked only once it has both its block and its NDIS buffer, so the
    // free list holds no half-made entry.
    buffer.NdisBuffer = ndisBuffer;
    buffer.Size = block.Length;
    buffer.Virtual = static_cast<PUCHAR>(block.Virtual);
    buffer.Physical = block.Physical;
    buffer.View = {buffer.Virtual, 0};
    buffer.Next = Adapter->CoalesceFreeList;
    Adapter->CoalesceFreeList = &buffer;
  }
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS AllocateTcbArray(AdapterContext* Adapter, TxQueue* Queue, ULONG NumTcbs) {
  Queue->NumTcbs = NumTcbs;
  Queue->TcbArrayBytes = NumTcbs * sizeof(Tcb);
  NDIS_STATUS status = AllocateRecords(&Queue->Tcbs, NumTcbs);
  if (status != NDIS_STATUS_SUCCESS) {
    // The byte count returns to 0 because no array exists, while NumTcbs keeps the number asked
    // for.
    Queue->TcbArrayBytes = 0;
    return Fail(Adapter, status, kFailPoolMemory);
  }
  return NDIS_STATUS_SUCCESS;
}

// A zeroed block for `Descriptors` descriptors of `Size` bytes with room to
// start the ring on a 256-byte boundary.
NDIS_STATUS AllocateRingBlock(AdapterContext* Adapter, ULONG Descriptors, ULONG Size,
                              SharedBlock* Block, PVOID* Start, ULONG* StartPhysical) {
  // The extra kRingAlignment - 1 bytes cover the worst case: a block starting one byte past a
  // boundary skips 255 bytes and still has room for every descriptor.
  if (!MpAllocateSharedBlock(Adapter, Descriptors * Size + kRingAlignment - 1, FALSE, Block)) {
    return Fail(Adapter, NDIS_STATUS_RESOURCES, kFailSharedMemory);
  }
  NdisZeroMemory(Block->Virtual, Block->Length);
  ULONG physical = Block->Physical.u.LowPart;
  // Rounds up to the next boundary: 0x10010 + 0xFF is 0x1010F, masked to 0x10100. The virtual
  // start then moves by the same 0xF0, so both addresses name the same byte. An aligned block
  // moves by 0.
  ULONG aligned = (physical + kRingAlignment - 1) & ~(kRingAlignment - 1);
  *Start = static_cast<PUCHAR>(Block->Virtual) + (aligned - physical);
  *StartPhysical = aligned;
  return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS AllocateTxRing(AdapterContext* Adapter, TxQueue* Queue, ULONG Descriptors) {
  Queue->NumDescriptors = Descriptors;
  PVOID start = nullptr;
  NDIS_STATUS status = AllocateRingBlock(Adapter, Descriptors, sizeof(TxDescriptor), &Queue->Memory,
                                         &start, &Queue->StartPhysical);
  // After a failure start is still null, so the queue has no ring start.
  Queue->Start = static_cast<TxDescriptor*>(start);
  return status;
}

NDIS_STATUS AllocateReceivePools(AdapterContext* Adapter) {
  NDIS_STATUS status;
  // The pool is sized for one packet per planned Rfd, plus an overflow allowance. The Rfds
  // themselves are made later, by MpAllocateReceiveBuffers.
  NdisAllocatePacketPoolEx(&status, &Adapter->RxPacketPool, Adapter->NumRfd, kRxPacketPoolOverflow,
                           kRxProtocolReservedBytes);
  if (status != NDIS_STATUS_SUCCESS) {
    Adapter->RxPacketPool = nullptr;
    return Fail(Adapter, status, kFailPacketPool);
  }
  NdisAllocateBufferPool(&status, &Adapter->RxBufferPool, kRxBufferPoolDescriptors);
  if (status != NDIS_STATUS_SUCCESS) {
    Adapter->RxBufferPool = nullptr;
    return Fail(Adapter, status, kFailBufferPool);
  }
  return NDIS_STATUS_SUCCESS;
}

}  // namespace

// Block is emptied first and filled only on success, so after a refusal it can still be handed to
// MpFreeSharedBlock, which then does nothing.
bool MpAllocateSharedBlock(AdapterContext* Adapter, ULONG Length, BOOLEAN Cached,
                           SharedBlock* Block) {
  *Block = SharedBlock{};
  PVOID virtualAddress = nullptr;
  NDIS_PHYSICAL_ADDRESS physical{};
  NdisMAllocateSharedMemory(Adapter->MiniportHandle, Length, Cached, &virtualAddress, &physical);
  if (virtualAddress == nullptr) return false;
  *Block = {virtualAddress, physical, Length, Cached};
  // Counted by cached or non-cached kind, as the frees are, so the two counters of a kind agree
  // once all its blocks are back.
  Adapter->SharedAllocations[Cached ? SharedCached : SharedNonCached] += 1;
  return true;
}

void MpFreeSharedBlock(AdapterContext* Adapter, SharedBlock* Block) {
  if (Block->Virtual == nullptr) return;
  // Length, caching and both addresses must match the allocation, which is why the block carries
  // them all.
  NdisMFreeSharedMemory(Adapter->MiniportHandle, Block->Length, Block->Cached, Block->Virtual,
                        Block->Physical);
  Adapter->SharedFrees[Block->Cached ? SharedCached : SharedNonCached] += 1;
  *Block = SharedBlock{};
}

// DMA comes first because it may lower NumLowTcb, which sizes later blocks. A failing step returns
// without undoing the earlier ones: what they obtained stays recorded in the adapter for
// MpFreeAdapter.
NDIS_STATUS MpAllocateSharedResources(AdapterContext* Adapter) {
  NDIS_STATUS status = SetUpDma(Adapter);
  if (status != NDIS_STATUS_SUCCESS) return status;

  status = AllocateActivePeerRecords(Adapter);
  if (status != NDIS_STATUS_SUCCESS) return status;
  status = AllocateBeaconBuffers(Adapter);
  if (status != NDIS_STATUS_SUCCESS) return status;
  if (!MpAllocateSharedBlock(Adapter, kProbeResponseBytes, TRUE, &Adapter->ProbeResponseBlock)) {
    return Fail(Adapter, NDIS_STATUS_RESOURCES, kFailSharedMemory);
  }
  status = AllocateCoalesceBuffers(Adapter);
  if (status != NDIS_STATUS_SUCCESS) return status;

  status = AllocateTcbArray(Adapter, &Adapter->TxLowQueue, Adapter->NumLowTcb);
  if (status != NDIS_STATUS_SUCCESS) return status;
  status = AllocateTcbArray(Adapter, &Adapter->TxNormalQueue, Adapter->NumNormalTcb);
  if (status != NDIS_STATUS_SUCCESS) return status;
  status = AllocateTcbArray(Adapter, &Adapter->TxHighQueue, Adapter->NumHighTcb);
  if (status != NDIS_STATUS_SUCCESS) return status;

  // Uses the low count as SetUpDma left it: 30 low, 10 normal and 5 high Tcbs give 45 shares of
  // one block.
  ULONG allTcbs = Adapter->NumLowTcb + Adapter->NumNormalTcb + Adapter->NumHighTcb;
  if (!MpAllocateSharedBlock(Adapter, allTcbs * kHeaderSliceBlockPerTcb, FALSE,
                             &Adapter->HeaderSliceBlock)) {
    return Fail(Adapter, NDIS_STATUS_RESOURCES, kFailSharedMemory);
  }
  if (!MpAllocateSharedBlock(Adapter, Adapter->NumLowTcb * kMicSliceBytes, FALSE,
                             &Adapter->MicSliceBlock)) {
    return Fail(Adapter, NDIS_STATUS_RESOURCES, kFailSharedMemory);
  }

  // The beacon ring gets descriptors only; the other three queues already have their Tcb arrays.
  status = AllocateTxRing(Adapter, &Adapter->BeaconRing, kBeaconDescriptors);
  if (status != NDIS_STATUS_SUCCESS) return status;
  status = AllocateTxRing(Adapter, &Adapter->TxLowQueue, Adapter->NumTxLowDesc);
  if (status != NDIS_STATUS_SUCCESS) return status;
  status = AllocateTxRing(Adapter, &Adapter->TxNormalQueue, Adapter->NumTxNormalDesc);
  if (status != NDIS_STATUS_SUCCESS) return status;
  status = AllocateTxRing(Adapter, &Adapter->TxHighQueue, Adapter->NumTxHighDesc);
  if (status != NDIS_STATUS_SUCCESS) return status;

  NdisInitializeNPagedLookasideList(&Adapter->RfdLookaside, nullptr, nullptr, 0, sizeof(Rfd),
                                    kRfdPoolTag, kRfdLookasideDepth);
  // The list's initialisation returns no status, so this flag is the record that there is a list
  // to delete.
  Adapter->ResourceFlags |= kResourceLookaside;

  status = AllocateReceivePools(Adapter);
  if (status != NDIS_STATUS_SUCCESS) return status;

  PVOID start = nullptr;
  status = AllocateRingBlock(Adapter, Adapter->NumRxDesc, sizeof(RxDescriptor),
                             &Adapter->RxRingMemory, &start, &Adapter->RxRingStartPhysical);
  Adapter->RxRingStart = static_cast<RxDescriptor*>(start);
  return status;
}
