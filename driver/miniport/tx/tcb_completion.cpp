// Completing a Tcb and counting what a completed descriptor reports.
#include "driver/miniport/tx/tcb_completion.h"

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/mgmt_send.h"

namespace {

// HighQueue is tested first, then NormalQueue; a Tcb with neither set belongs to the low ring.
TxQueue* QueueOf(AdapterContext* Adapter, const Tcb* Completed) {
  if (Completed->HighQueue != 0) return &Adapter->TxHighQueue;
  if (Completed->NormalQueue != 0) return &Adapter->TxNormalQueue;
  return &Adapter->TxLowQueue;
}

// Ends the mapping of every buffer of the packet, one map register each in
// the order they were taken.
void CompleteMappings(AdapterContext* Adapter, PNDIS_PACKET Packet) {
  PNDIS_BUFFER buffer = nullptr;
  NdisQueryPacket(Packet, nullptr, nullptr, &buffer, nullptr);
  for (; buffer != nullptr; NdisGetNextBuffer(buffer, &buffer)) {
    NdisMCompleteBufferPhysicalMapping(Adapter->MiniportHandle, buffer, Adapter->MapRegisterIndex);
    Adapter->MapRegisterIndex += 1;
    // The index wraps at NumTxLowDesc: with 64 descriptors, register 63 is followed by 0.
    if (Adapter->MapRegisterIndex >= Adapter->NumTxLowDesc) Adapter->MapRegisterIndex = 0;
  }
}

}  // namespace

// NextToComplete advances one step whichever Tcb is passed, so Tcbs must be completed in ring
// order. All bookkeeping is finished before the packet's completion, because AdapterLock is open
// during that call.
void MpCompleteTcb(AdapterContext* Adapter, Tcb* Completed) {
  PNDIS_PACKET packet = Completed->Packet;
  Completed->Packet = nullptr;
  Completed->DescriptorCount = 0;
  Completed->HangChecks = 0;
  Adapter->TxCompletion.TransmitCompleted = 1;

  // The flag must be read before Flags is cleared below. MpReturnFrameBuffer is the form that does
  // not expect TxLock held.
  if ((Completed->Flags & kTcbCoalesced) != 0) {
    CoalesceBuffer* buffer = Completed->Buffer;
    Completed->Buffer = nullptr;
    MpReturnFrameBuffer(Adapter, buffer);
  } else if ((Adapter->ResourceFlags & kResourceMapRegisters) != 0 && packet != nullptr) {
    CompleteMappings(Adapter, packet);
  }

  Completed->Flags = 0;
  Completed->PreparedFrame = 0;
  TxQueue* queue = QueueOf(Adapter, Completed);
  queue->NextToComplete = queue->NextToComplete->Next;
  NdisInterlockedDecrement(&queue->TcbsInUse);

  if (packet != nullptr) {
    // The protocol may send again from inside the completion, and MpSendPackets acquires
    // AdapterLock, so holding it here would deadlock. Success is reported even for a frame that
    // failed on the air; that result goes only into the counters.
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    NdisMSendComplete(Adapter->MiniportHandle, packet, NDIS_STATUS_SUCCESS);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
  }
}

void MpCountTxCompletion(AdapterContext* Adapter, const TxDescriptor* Descriptor,
                         const Tcb* Completed) {
  TxCompletionState& counts = Adapter->TxCompletion;
  ULONGLONG length = Completed->TotalLength;
  // A failed frame stays out of the totals: one of 1500 bytes adds 1 to ErrorFrames and 1500 to
  // ErrorBytes, nothing else.
  if ((Descriptor->Control & kTxDescriptorSucceeded) == 0) {
    counts.ErrorFrames += 1;
    counts.ErrorBytes += length;
    return;
  }
  switch (Completed->DestinationKind) {
    case kDestinationDirected:
      counts.DirectedFrames += 1;
      counts.DirectedBytes += length;
      break;
    case kDestinationMulticast:
      counts.MulticastFrames += 1;
      counts.MulticastBytes += length;
      break;
    case kDestinationBroadcast:
      counts.BroadcastFrames += 1;
      counts.BroadcastBytes += length;
      break;
    // An unlisted kind still reaches the totals below, so Frames can exceed the sum of the three
    // kinds.
    default:
      break;
  }
  counts.Frames += 1;
  counts.Bytes += length;
}
