// The ISR, the deferred handler with its timer-interrupt schedule, and the
// interrupt mask calls.
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/interrupts/interrupts.h"

#include <atomic>

#include "driver/mac/mgmt/beacon.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/core/timers.h"

namespace {

// Shared by every adapter of the driver; DPCs of several adapters may
// count at once.
std::atomic<ULONG> gContinuousTimerCount{0};

USHORT ReadStatus(AdapterContext* Adapter) {
  USHORT status = 0;
  NdisRawReadPortUshort(Adapter->IoBase + RegInterruptStatus, &status);
  return status;
}

void Acknowledge(AdapterContext* Adapter, USHORT status) {
  NdisRawWritePortUshort(Adapter->IoBase + RegInterruptStatus, status);
}

ULONG ReadTsf(AdapterContext* Adapter) {
  ULONG value = 0;
  NdisRawReadPortUlong(Adapter->IoBase + RegTsf, &value);
  return value;
}

ULONG ReadTimerCompare(AdapterContext* Adapter) {
  ULONG value = 0;
  NdisRawReadPortUlong(Adapter->IoBase + RegTimerCompare, &value);
  return value;
}

void WriteTimerCompare(AdapterContext* Adapter, ULONG value) {
  NdisRawWritePortUlong(Adapter->IoBase + RegTimerCompare, value);
}

// TSF comparisons by signed difference, so they hold across the 32-bit
// wrap of the TSF (every 71.6 minutes).
bool TsfBefore(ULONG a, ULONG b) { return static_cast<LONG>(a - b) < 0; }
bool TsfAtOrBefore(ULONG a, ULONG b) { return !TsfBefore(b, a); }

// A due time of 0 is due at once.
bool DueBy(ULONG due, ULONG time) { return due == 0 || TsfAtOrBefore(due, time); }

// Runs synchronised with the ISR: hands the saved status to the deferred
// handler and clears it.
struct StatusHandoff {
  AdapterContext* Adapter;
  USHORT Status;
};
BOOLEAN TakeSavedStatus(PVOID context) {
  auto* handoff = static_cast<StatusHandoff*>(context);
  handoff->Status = handoff->Adapter->LastInterruptStatus;
  handoff->Adapter->LastInterruptStatus = 0;
  return TRUE;
}

USHORT TakeStatus(AdapterContext* Adapter) {
  StatusHandoff handoff{Adapter, 0};
  NdisMSynchronizeWithInterrupt(&Adapter->Interrupt, reinterpret_cast<PVOID>(&TakeSavedStatus),
                                &handoff);
  return handoff.Status;
}

void CountUnclaimed(AdapterContext* Adapter) {
  if (!Adapter->DebugIRQ) return;
  ++Adapter->UnclaimedInterrupts;
  if (Adapter->UnclaimedInterrupts == Adapter->WrongInterruptThreshold) {
    NdisRawWritePortUlong(Adapter->IoBase + RegMulticastHash0, kUnclaimedInterruptMarker);
    // Past the threshold: the marker is written once.
    ++Adapter->UnclaimedInterrupts;
  }
}

void HandleBeacon(AdapterContext* Adapter, USHORT pending) {
  if ((pending & kInterruptBeaconA) != 0 && Adapter->IbssLinkUp) {
    Adapter->BeaconPhase = 1;
    ++Adapter->BeaconInterruptsA;
  } else if ((pending & kInterruptBeaconB) != 0) {
    Adapter->BeaconPhase = 0;
    ++Adapter->BeaconInterruptsB;
  } else {
    return;
  }
  HalStampBeaconSequence(Adapter);
}

void HandleTimer(AdapterContext* Adapter) {
  Adapter->RadarSampleDue = 0;
  Adapter->MeasurementDue = 0;
  if (Adapter->DFSEnable) HalRadarDetectSample(Adapter);
  if (Adapter->SpectrumManagement && MacIsMeasurementActive(Adapter)) {
    MacStartMeasurementTimer(Adapter);
  }
  NdisMSetTimer(MpTimer(Adapter, TimerId::PowerSaveRetry), kPowerSaveRetryDelayMs);
}

void HandleHeavyReceive(AdapterContext* Adapter) {
  if (Adapter->PowerSaveMode != 0 || !(Adapter->LinkUp || Adapter->IbssLinkUp) ||
      Adapter->RxFramesLastPeriod <= kHeavyReceiveFrames) {
    return;
  }
  if (Adapter->Enable_Continute_Timeout_For_CPUC3) Adapter->ContinuousTimer = 1;
  const ULONG now = ReadTsf(Adapter);
  const ULONG compare = ReadTimerCompare(Adapter);
  const bool armedSoon = compare != 0 && TsfBefore(now, compare) &&
                         TsfBefore(compare, now + kTimerCompareStep);
  if (!armedSoon) WriteTimerCompare(Adapter, now + kTimerCompareStep);
}

// The timer interrupt in the continuous-timer mode: the next compare value
// is the nearer of now + 1 ms and the radar and measurement due times.
void HandleContinuousTimer(AdapterContext* Adapter) {
  const ULONG count = gContinuousTimerCount.fetch_add(1) + 1;
  const ULONG now = ReadTsf(Adapter);
  const ULONG next = now + kTimerCompareStep;
  const bool dfs = Adapter->DFSEnable != 0;
  const bool measuring = Adapter->SpectrumManagement && MacIsMeasurementActive(Adapter);
  if (!dfs && !measuring) {
    if (count > kContinuousTimerLimit) {
      gContinuousTimerCount = 0;
      Adapter->ContinuousTimer = 0;
    } else {
      WriteTimerCompare(Adapter, next);
    }
    return;
  }
  // Only the schedules that run have a due time that counts.
  const bool radarLater = !dfs || !DueBy(Adapter->RadarSampleDue, next);
  const bool measurementLater = !measuring || !DueBy(Adapter->MeasurementDue, next);
  if (radarLater && measurementLater) {
    WriteTimerCompare(Adapter, next);
    return;
  }
  if (dfs) {
    if (DueBy(Adapter->RadarSampleDue, now)) {
      Adapter->RadarSampleDue = 0;
      HalRadarDetectSample(Adapter);
    } else if (TsfAtOrBefore(Adapter->RadarSampleDue, next)) {
      WriteTimerCompare(Adapter, Adapter->RadarSampleDue);
      Adapter->RadarSampleDue = 0;
    }
  }
  if (measuring) {
    if (DueBy(Adapter->MeasurementDue, now)) {
      Adapter->MeasurementDue = 0;
      MacStartMeasurementTimer(Adapter);
    } else if (TsfAtOrBefore(Adapter->MeasurementDue, next) &&
               (!dfs || (Adapter->RadarSampleDue != 0 &&
                         TsfBefore(Adapter->MeasurementDue, Adapter->RadarSampleDue)))) {
      WriteTimerCompare(Adapter, Adapter->MeasurementDue);
      Adapter->MeasurementDue = 0;
    }
  }
}

}  // namespace

void MpDisableInterrupt(NDIS_HANDLE MiniportAdapterContext) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  NdisRawWritePortUshort(Adapter->IoBase + RegInterruptMask, 0);
}

void MpEnableInterrupt(NDIS_HANDLE MiniportAdapterContext) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  NdisRawWritePortUshort(Adapter->IoBase + RegInterruptMask, Adapter->InterruptMask);
}

void MpIsr(PBOOLEAN InterruptRecognized, PBOOLEAN QueueMiniportHandleInterrupt,
           NDIS_HANDLE MiniportAdapterContext) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  *InterruptRecognized = FALSE;
  *QueueMiniportHandleInterrupt = FALSE;
  const USHORT status = ReadStatus(Adapter);
  if (status != 0) {
    // Added to what the deferred handler has not taken yet.
    if (status != kInterruptStatusCardGone) Adapter->LastInterruptStatus |= status;
    Acknowledge(Adapter, status);
  }
  if (status == kInterruptStatusCardGone || MpFlagSet(Adapter->SurpriseRemoved)) {
    MpSetFlag(Adapter->SurpriseRemoved);
    return;
  }
  if ((status & Adapter->InterruptMask) == 0) {
    CountUnclaimed(Adapter);
    return;
  }
  *InterruptRecognized = TRUE;
  *QueueMiniportHandleInterrupt = TRUE;
  if (Adapter->DebugIRQ) Adapter->UnclaimedInterrupts = 0;
  MpDisableInterrupt(Adapter);
}

void MpHandleInterrupt(NDIS_HANDLE MiniportAdapterContext) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  // Also run once at passive level by the halt to drain pending work.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  USHORT pending = TakeStatus(Adapter) & Adapter->InterruptMask;
  while (pending != 0) {
    HalAdjustTurboTsf(Adapter, pending);
    HandleBeacon(Adapter, pending);
    if ((pending & kInterruptBeaconDue) != 0) MacBeaconInterrupt(Adapter);
    const bool timer = (pending & kInterruptTimer) != 0;
    if (timer && !Adapter->ContinuousTimer) HandleTimer(Adapter);
    if ((pending & kInterruptHeavyReceive) != 0) HandleHeavyReceive(Adapter);
    if (timer && Adapter->ContinuousTimer) HandleContinuousTimer(Adapter);

    // Every pass walks the receive ring first, then the transmit rings;
    // on receive, probe requests in the ring are answered before the walk
    // takes them.
    if ((pending & kInterruptReceive) != 0) MacIsrScanReceiveRing(Adapter);
    MpProcessReceiveRing(Adapter);
    MpCompleteTransmits(Adapter);

    const USHORT status = ReadStatus(Adapter);
    if (status == kInterruptStatusCardGone || MpFlagSet(Adapter->SurpriseRemoved)) {
      MpSetFlag(Adapter->SurpriseRemoved);
      MpFlushWaitingSends(Adapter);
      MpFlushTxRings(Adapter);
      break;
    }
    if (status != 0) Acknowledge(Adapter, status);
    pending = (status | TakeStatus(Adapter)) & Adapter->InterruptMask;
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

ULONG MpContinuousTimerCount() { return gContinuousTimerCount.load(); }
void MpSetContinuousTimerCount(ULONG Count) { gContinuousTimerCount = Count; }
