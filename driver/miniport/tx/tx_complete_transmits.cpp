// MpCompleteTransmits: the DPC's walk of the high, normal and low transmit
// rings, retiring every Tcb whose frame the chip has finished (OWN clear
// on its last descriptor), in ring order, with the frame's result counted.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/tx/tcb_completion.h"
#include "driver/miniport/tx/tx_ring.h"

namespace {

enum class RingCount { PerRing, Kind };

// Retires the finished frames of one ring from its oldest on; stops at the
// first frame the chip still owns. Caller holds AdapterLock.
void RetireFinished(AdapterContext* Adapter, TxQueue* Queue, TxRingCounters* Counters,
                    RingCount Count) {
  while (Queue->TcbsInUse > 0 && Queue->NextToComplete != nullptr) {
    Tcb* oldest = Queue->NextToComplete;
    if (oldest->DescriptorCount == 0 || Queue->NumDescriptors == 0) break;
    const ULONG last =
        (oldest->FirstDescriptor + oldest->DescriptorCount - 1u) % Queue->NumDescriptors;
    const TxDescriptor done = Queue->Start[last];
    if ((done.Control & kTxOwn) != 0) break;
    Queue->FreeDescriptors += oldest->DescriptorCount;
    const bool ok = (done.Control & kTxDescriptorSucceeded) != 0;
    if (Count == RingCount::PerRing) {
      (ok ? Counters->SuccessFrames : Counters->FailedFrames) += 1;
      (ok ? Counters->SuccessBytes : Counters->FailedBytes) += oldest->TotalLength;
    } else {
      MpCountTxCompletion(Adapter, &done, oldest);
    }
    Adapter->TxPath.RetryTotal += done.Control & 0xFF;
    if (Queue == &Adapter->TxLowQueue) {
      Adapter->TxPath.LowRingCompleted += 1;
      if (Adapter->bRateAdaptive != 0) Adapter->CurrentTxRate = static_cast<UCHAR>(Adapter->DataRate);
    }
    MpCompleteTcb(Adapter, oldest);
  }
}

}  // namespace

void MpCompleteTransmits(AdapterContext* Adapter) {
  RetireFinished(Adapter, &Adapter->TxHighQueue, &Adapter->TxPath.HighRing, RingCount::PerRing);
  RetireFinished(Adapter, &Adapter->TxNormalQueue, &Adapter->TxPath.NormalRing, RingCount::Kind);
  RetireFinished(Adapter, &Adapter->TxLowQueue, &Adapter->TxPath.LowRing, RingCount::Kind);
}
