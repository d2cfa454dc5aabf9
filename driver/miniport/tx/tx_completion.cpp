// The flushes of the transmit side for the reset, radio-switch, halt and
// card-gone paths: every waiting packet and every Tcb on the rings is
// completed without sending, each packet once with NDIS_STATUS_SUCCESS and
// AdapterLock released around the call.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/tx/tcb_completion.h"
#include "driver/miniport/tx/tx_path.h"

void MpFlushWaitingSends(AdapterContext* Adapter) {
  while (PNDIS_PACKET packet = MpQueueRemoveHead(&Adapter->WaitingSendQueue)) {
    Adapter->WaitingSendCount -= 1;
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    NdisMSendComplete(Adapter->MiniportHandle, packet, NDIS_STATUS_SUCCESS);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
  }
  // The packets held for dozing stations go too (unsent: a failure).
  MpFlushHeldPackets(Adapter);
}

void MpFlushTxRings(AdapterContext* Adapter) {
  for (TxQueue* queue : {&Adapter->TxLowQueue, &Adapter->TxNormalQueue, &Adapter->TxHighQueue}) {
    while (queue->TcbsInUse > 0 && queue->NextToComplete != nullptr) {
      Tcb* oldest = queue->NextToComplete;
      // The descriptors come back with the Tcb, so the ring's count stays
      // true for whoever uses the ring next.
      if (queue == &Adapter->TxNormalQueue) {
        NdisDprAcquireSpinLock(&Adapter->TxLock);
        queue->FreeDescriptors += oldest->DescriptorCount;
        NdisDprReleaseSpinLock(&Adapter->TxLock);
      } else {
        queue->FreeDescriptors += oldest->DescriptorCount;
      }
      MpCompleteTcb(Adapter, oldest);
    }
  }
}
