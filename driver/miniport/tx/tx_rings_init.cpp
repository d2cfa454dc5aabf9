// MpInitTransmitRings: lays out the beacon ring and the low, normal and high
// transmit rings in their shared memory (each ring circular through its
// descriptors' next-descriptor fields), links each ring's Tcbs into a
// circle and hands every Tcb its header slices.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/shared_memory.h"

namespace {

// Records every descriptor's physical address and points each one at the
// next, the last at the first.
void ChainDescriptors(TxQueue* Queue) {
  for (ULONG i = 0; i < Queue->NumDescriptors; ++i) {
    Queue->DescriptorPhysical[i] = Queue->StartPhysical + i * sizeof(TxDescriptor);
  }
  for (ULONG i = 0; i < Queue->NumDescriptors; ++i) {
    ULONG next = (i + 1) % Queue->NumDescriptors;
    Queue->Start[i].NextDescriptor = Queue->DescriptorPhysical[next];
  }
}

void InitBeaconRing(AdapterContext* Adapter) {
  TxQueue* ring = &Adapter->BeaconRing;
  const BeaconBuffer& beacon = Adapter->BeaconBuffers[Adapter->CurrentBeaconBuffer];
  ring->Start[0].Control = static_cast<ULONG>(kBeaconDescriptorFlags) << 16;
  ring->Start[0].BufferAddress = beacon.Physical.u.LowPart;
  ChainDescriptors(ring);
}

// Lays out one transmit ring. `SliceBytes` is the size of each of a Tcb's
// eight header slices, taken in order from the header-slice block from
// `*SliceOffset` on; low-ring Tcbs also get their MIC slice. Each Tcb
// carries its ring's two queue bytes (high 1,0; normal 0,1; low 0,0).
void InitTxQueue(AdapterContext* Adapter, TxQueue* Queue, TxQueueIndex Index, ULONG SliceBytes,
                 ULONG* SliceOffset) {
  NdisZeroMemory(Queue->Memory.Virtual, Queue->Memory.Length);

  auto* slices = static_cast<PUCHAR>(Adapter->HeaderSliceBlock.Virtual);
  ULONG slicesPhysical = Adapter->HeaderSliceBlock.Physical.u.LowPart;
  auto* mic = static_cast<PUCHAR>(Adapter->MicSliceBlock.Virtual);
  ULONG micPhysical = Adapter->MicSliceBlock.Physical.u.LowPart;

  for (ULONG t = 0; t < Queue->NumTcbs; ++t) {
    Tcb& tcb = Queue->Tcbs[t];
    tcb.Next = &Queue->Tcbs[(t + 1) % Queue->NumTcbs];
    tcb.HighQueue = Index == TxQueueHigh ? 1 : 0;
    tcb.NormalQueue = Index == TxQueueNormal ? 1 : 0;
    for (ULONG s = 0; s < kTcbHeaderSlices; ++s) {
      TcbFragment& fragment = tcb.Fragments[s];
      fragment.HeaderVirtual = slices + *SliceOffset;
      fragment.HeaderLength = static_cast<USHORT>(SliceBytes);
      fragment.HeaderPhysical.QuadPart = slicesPhysical + *SliceOffset;
      tcb.HeaderViews[s] = {fragment.HeaderVirtual, static_cast<USHORT>(SliceBytes)};
      *SliceOffset += SliceBytes;
    }
    if (Index == TxQueueLow) {
      tcb.MicVirtual = mic + t * kMicSliceBytes;
      tcb.MicPhysical.QuadPart = micPhysical + t * kMicSliceBytes;
      tcb.MicLength = kMicSliceBytes;
    }
  }

  Queue->NextToComplete = Queue->Tcbs;
  Queue->NextToUse = Queue->Tcbs;
  Queue->TcbsInUse = 0;
  Queue->FreeDescriptors = Queue->NumDescriptors;
  Queue->NextDescriptor = 0;
  ChainDescriptors(Queue);
}

}  // namespace

void MpInitTransmitRings(AdapterContext* Adapter) {
  Adapter->SgNeedsCopyCount = 0;
  Adapter->SgDirectCount = 0;
  if (!Adapter->ResetActive) InitBeaconRing(Adapter);

  ULONG sliceOffset = 0;
  InitTxQueue(Adapter, &Adapter->TxLowQueue, TxQueueLow, kLowHeaderSliceBytes, &sliceOffset);
  InitTxQueue(Adapter, &Adapter->TxNormalQueue, TxQueueNormal, kHeaderSliceBytes, &sliceOffset);
  InitTxQueue(Adapter, &Adapter->TxHighQueue, TxQueueHigh, kHeaderSliceBytes, &sliceOffset);

  if ((Adapter->ResourceFlags & kResourceMapRegisters) != 0) {
    Adapter->MapRegisterIndex = 0;
    Adapter->TxPath.MapRegisterNext = 0;
  }
}
