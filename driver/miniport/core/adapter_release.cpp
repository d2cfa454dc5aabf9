// MpFreeAdapter: gives back everything initialisation obtained, in a fixed
// order and each item only when it was had, then the record itself. It
// runs at the end of halt and after a failed initialisation.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/shared_memory.h"

namespace {

// Takes null, so callers can pass a pointer that was never allocated without testing it first.
void FreePool(PVOID Block, ULONG Length) {
  if (Block != nullptr) NdisFreeMemory(Block, Length, 0);
}

// Needs an initialised list head: a zero-filled one would not compare as empty. MpAllocateAdapter
// sets up all three heads before it hands out the record, so this also works when initialisation
// failed before any Rfd existed.
void FreeRfdList(AdapterContext* Adapter, RfdList* List) {
  while (!IsListEmpty(&List->Head)) {
    // The link lies inside the Rfd, so the entry is taken off the list before its memory goes.
    auto* descriptor = ContainingRecord<Rfd>(RemoveHeadList(&List->Head), offsetof(Rfd, Link));
    MpFreeRfd(Adapter, descriptor);
  }
  List->Count = 0;
}

void FreeBeaconBuffers(AdapterContext* Adapter) {
  if (Adapter->BeaconBuffers == nullptr) return;
  for (ULONG i = 0; i < kBeaconBuffers; ++i) {
    BeaconBuffer& beacon = Adapter->BeaconBuffers[i];
    // The beacon record keeps its address, physical address and size as separate fields, so a
    // temporary SharedBlock carries them to MpFreeSharedBlock.
    SharedBlock block{beacon.Virtual, beacon.Physical, beacon.Size, TRUE};
    MpFreeSharedBlock(Adapter, &block);
  }
  FreePool(Adapter->BeaconBuffers, kBeaconBuffers * sizeof(BeaconBuffer));
  Adapter->BeaconBuffers = nullptr;
}

void FreeCoalesceBuffers(AdapterContext* Adapter) {
  if (Adapter->CoalesceRecords != nullptr) {
    for (ULONG i = 0; i < Adapter->NumCoalesce; ++i) {
      CoalesceBuffer& buffer = Adapter->CoalesceRecords[i];
      // The first record without memory ends the walk; with records 0 to 4 filled and 5 empty,
      // five are released.
      if (buffer.Virtual == nullptr) break;
      SharedBlock block{buffer.Virtual, buffer.Physical, buffer.Size, TRUE};
      MpFreeSharedBlock(Adapter, &block);
      NdisFreeBuffer(buffer.NdisBuffer);
    }
  }
  // The pool goes only after the loop has returned the buffer descriptors.
  if (Adapter->CoalesceBufferPool != nullptr) NdisFreeBufferPool(Adapter->CoalesceBufferPool);
  // The size is computed from NumCoalesce, which must still hold the count the array was allocated
  // with.
  FreePool(Adapter->CoalesceRecords, Adapter->NumCoalesce * sizeof(CoalesceBuffer));
  Adapter->CoalesceBufferPool = nullptr;
  Adapter->CoalesceRecords = nullptr;
  Adapter->CoalesceFreeList = nullptr;
}

// Releases only the Tcb array; the queue's shared Memory block is released separately, later in
// MpFreeAdapter.
void FreeTcbArray(TxQueue* Queue) {
  FreePool(Queue->Tcbs, Queue->TcbArrayBytes);
  Queue->Tcbs = nullptr;
}

}  // namespace

void MpFreeAdapter(AdapterContext* Adapter) {
  // The interrupt goes first, so that its handler cannot run on the memory released below.
  if ((Adapter->ResourceFlags & kResourceInterrupt) != 0) {
    NdisMDeregisterInterrupt(&Adapter->Interrupt);
    Adapter->ResourceFlags &= ~kResourceInterrupt;
  }
  if (Adapter->MemoryWindow != nullptr) {
    NdisMUnmapIoSpace(Adapter->MiniportHandle, Adapter->MemoryWindow, kMemoryWindowMapBytes);
    Adapter->MemoryWindow = nullptr;
  }
  if (Adapter->IoPortsRegistered != 0) {
    NdisMDeregisterIoPortRange(Adapter->MiniportHandle, Adapter->IoBase, Adapter->IoLength,
                               Adapter->IoPortOffset);
    Adapter->IoPortsRegistered = 0;
    Adapter->IoPortOffset = nullptr;
  }

  // The lists are emptied while the pools and the lookaside list still exist, because whatever an
  // Rfd returns to them must be back before they are deleted.
  FreeRfdList(Adapter, &Adapter->RfdFreeList);
  FreeRfdList(Adapter, &Adapter->RfdRingList);
  FreeRfdList(Adapter, &Adapter->RfdHeldList);
  if (Adapter->RxBufferPool != nullptr) NdisFreeBufferPool(Adapter->RxBufferPool);
  if (Adapter->RxPacketPool != nullptr) NdisFreePacketPool(Adapter->RxPacketPool);
  Adapter->RxBufferPool = nullptr;
  Adapter->RxPacketPool = nullptr;
  // The lookaside list is embedded in the record and has no pointer to test, so a ResourceFlags
  // bit tells whether it was set up.
  if ((Adapter->ResourceFlags & kResourceLookaside) != 0) {
    NdisDeleteNPagedLookasideList(&Adapter->RfdLookaside);
    Adapter->ResourceFlags &= ~kResourceLookaside;
  }

  FreePool(Adapter->ActivePeerRecords, kActivePeerRecords * sizeof(ActivePeerEntry));
  Adapter->ActivePeerRecords = nullptr;
  Adapter->ActivePeerFreeList = nullptr;
  FreeBeaconBuffers(Adapter);
  MpFreeSharedBlock(Adapter, &Adapter->ProbeResponseBlock);
  FreeCoalesceBuffers(Adapter);
  FreeTcbArray(&Adapter->TxLowQueue);
  FreeTcbArray(&Adapter->TxNormalQueue);
  FreeTcbArray(&Adapter->TxHighQueue);

  MpFreeSharedBlock(Adapter, &Adapter->HeaderSliceBlock);
  MpFreeSharedBlock(Adapter, &Adapter->MicSliceBlock);
  MpFreeSharedBlock(Adapter, &Adapter->BeaconRing.Memory);
  MpFreeSharedBlock(Adapter, &Adapter->TxLowQueue.Memory);
  MpFreeSharedBlock(Adapter, &Adapter->TxNormalQueue.Memory);
  MpFreeSharedBlock(Adapter, &Adapter->TxHighQueue.Memory);
  MpFreeSharedBlock(Adapter, &Adapter->RxRingMemory);

  if ((Adapter->ResourceFlags & kResourceMapRegisters) != 0) {
    NdisMFreeMapRegisters(Adapter->MiniportHandle);
    Adapter->ResourceFlags &= ~kResourceMapRegisters;
  }

  // No test is needed here, as MpAllocateAdapter allocates these four locks before it succeeds.
  // BssListLock is left out because it is never allocated.
  NdisFreeSpinLock(&Adapter->AdapterLock);
  NdisFreeSpinLock(&Adapter->TxLock);
  NdisFreeSpinLock(&Adapter->BandSwitchLock);
  NdisFreeSpinLock(&Adapter->JoinWorkLock);
  // Last, since each step above reads the record; the caller's pointer is invalid from here on.
  NdisFreeMemory(Adapter, sizeof(AdapterContext), 0);
}
