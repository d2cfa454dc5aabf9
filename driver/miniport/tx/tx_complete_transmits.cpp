// MpCompleteTransmits: the DPC's walk of the high, normal and low transmit
// rings, retiring every Tcb whose frame the chip has finished (OWN clear
// on its last descriptor), in ring order, with the frame's result counted;
// then the waiting management frames and data packets go out on the room
// made.
#include "driver/hal/signal/antenna.h"
#include "driver/hal/tx/tx_hang.h"
#include "driver/mac/link/rate_adaptation.h"
#include "driver/mac/security/security_countermeasures.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/tx/tcb_completion.h"
#include "driver/miniport/tx/tx_ring.h"
#include "driver/miniport/tx/tx_seams.h"

namespace {

// The link-check frame (the Null function frame sent to the access point,
// its buffer marked as the link check's): its third failure since the link
// check started asks for a reconnect, the first two send it again.
constexpr ULONG kLinkCheckFailureLimit = 3;
constexpr ULONG kLinkCheckResend = 1;

void CountRing(TxRingCounters* Counters, bool Ok, ULONGLONG Length) {
  (Ok ? Counters->SuccessFrames : Counters->FailedFrames) += 1;
  (Ok ? Counters->SuccessBytes : Counters->FailedBytes) += Length;
}

// The finished frame at the head of the ring: its last descriptor (read
// once) when the chip has cleared OWN on it, else nothing.
bool HeadFinished(const TxQueue* Queue, TxDescriptor* Done) {
  if (Queue->TcbsInUse <= 0 || Queue->NextToComplete == nullptr) return false;
  const Tcb* oldest = Queue->NextToComplete;
  if (oldest->DescriptorCount == 0 || Queue->NumDescriptors == 0) return false;
  const ULONG last = (oldest->FirstDescriptor + oldest->DescriptorCount - 1u) % Queue->NumDescriptors;
  *Done = Queue->Start[last];
  return (Done->Control & kTxOwn) == 0;
}

void RetireHigh(AdapterContext* Adapter) {
  TxQueue* queue = &Adapter->TxHighQueue;
  TxDescriptor done;
  while (HeadFinished(queue, &done)) {
    Tcb* oldest = queue->NextToComplete;
    const bool ok = (done.Control & kTxDescriptorSucceeded) != 0;
    queue->FreeDescriptors += oldest->DescriptorCount;
    CountRing(&Adapter->TxPath.HighRing, ok, oldest->TotalLength);
    Adapter->TxPath.RetryTotal += done.Control & 0xFF;
    if (Adapter->ActingAsAp) {
      MacApRecordStationTx(Adapter, oldest->DestinationAddress, done.Control & 0xFF, ok ? FALSE : TRUE);
    }
    MpCompleteTcb(Adapter, oldest);
  }
}

// The normal ring's free-descriptor count is raised under TxLock, the
// lock under which the management senders lower it.
void RetireNormal(AdapterContext* Adapter) {
  TxQueue* queue = &Adapter->TxNormalQueue;
  TxDescriptor done;
  while (HeadFinished(queue, &done)) {
    Tcb* oldest = queue->NextToComplete;
    const bool ok = (done.Control & kTxDescriptorSucceeded) != 0;
    if (oldest->PreparedFrame == 0) {
      const MgmtFrameBuffer* buffer = oldest->Buffer;
      if (!ok && buffer != nullptr && buffer->LinkCheck != 0) {
        Adapter->TxPath.LinkCheckFailures += 1;
        if (Adapter->TxPath.LinkCheckFailures < kLinkCheckFailureLimit) {
          MacSendEmptyDataFrame(Adapter, kLinkCheckResend);
        } else {
          Adapter->ReconnectPending = 1;
        }
      }
      CountRing(&Adapter->TxPath.NormalRing, ok, oldest->TotalLength);
      if (Adapter->ActingAsAp) {
        MacApRecordStationTx(Adapter, oldest->DestinationAddress, done.Control & 0xFF, ok ? FALSE : TRUE);
      }
    }
    NdisDprAcquireSpinLock(&Adapter->TxLock);
    queue->FreeDescriptors += oldest->DescriptorCount;
    NdisDprReleaseSpinLock(&Adapter->TxLock);
    MpCountTxCompletion(Adapter, &done, oldest);
    Adapter->TxPath.RetryTotal += done.Control & 0xFF;
    MpCompleteTcb(Adapter, oldest);
  }
}

void RetireLow(AdapterContext* Adapter) {
  TxQueue* queue = &Adapter->TxLowQueue;
  TxDescriptor done;
  // The antenna reacts to the data frames' results, unless the access
  // point's beacons turn the antenna diversity off.
  const bool antenna =
      Adapter->AntennaDiversitySupported && Adapter->SoftwareAntennaDiversity != 0 && Adapter->ChipMakerAp == 0;
  while (HeadFinished(queue, &done)) {
    Tcb* oldest = queue->NextToComplete;
    const bool ok = (done.Control & kTxDescriptorSucceeded) != 0;
    if (antenna) {
      if (ok) {
        HalAntennaOnTxSuccess(Adapter);
      } else {
        HalAntennaOnTxFailure(Adapter);
      }
    }
    queue->FreeDescriptors += oldest->DescriptorCount;
    MpCountTxCompletion(Adapter, &done, oldest);
    if (Adapter->ActingAsAp) {
      MacApRecordStationTx(Adapter, oldest->DestinationAddress, done.Control & 0xFF, ok ? FALSE : TRUE);
    }
    Adapter->TxPath.LowRingCompleted += 1;
    Adapter->TxPath.RetryTotal += done.Control & 0xFF;
    MacRateTxCompleted(Adapter, oldest, done.Control);
    const bool micFailureReport = oldest->MicFailureReport != 0;
    oldest->MicFailureReport = 0;
    MpCompleteTcb(Adapter, oldest);
    // The station's MIC-failure report has left: the countermeasures go on.
    if (micFailureReport) SecCountermeasureDisassociate(Adapter);
    if (Adapter->bRateAdaptive != 0) Adapter->CurrentTxRate = static_cast<UCHAR>(Adapter->DataRate);
  }
}

}  // namespace

void MpCompleteTransmits(AdapterContext* Adapter) {
  // An RF power change made from here (the traffic's power-save switch)
  // must not run the completion again under the lock held here.
  Adapter->TxCompletionRunning = 1;
  RetireHigh(Adapter);
  RetireNormal(Adapter);
  // The oldest chip revision may pass descriptors without clearing OWN.
  const bool oldRevision = Adapter->ChipRevision == kChipRevision00000100;
  if (oldRevision) HalRecoverNormalTxRing(Adapter);
  RetireLow(Adapter);
  if (oldRevision) HalRecoverLowTxRing(Adapter);
  MpSendWaitingMgmtFrames(Adapter);
  MpSendWaitingPackets(Adapter);
  MpTrafficPowerSaveSwitch(Adapter);
  Adapter->TxCompletionRunning = 0;
}
