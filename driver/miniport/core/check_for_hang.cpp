// MpCheckForHang, called by NDIS every 2 s: the driver's periodic tick. It
// runs the periodic steps of the radio layer, the link supervision and the
// MAC management in one fixed order, keeps the per-period traffic counts,
// and reports a hang of the transmit side so that NDIS resets the adapter.
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/tx/tx_hang.h"
#include "driver/hal/tx/tx_power_tracking.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/hang_check_seams.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/init/initialize_seams.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/interrupts/interrupts.h"

namespace {

// The BSS ages are halved on every 12th call while no survey runs.
constexpr UCHAR kBssAgeCallsBeforeHalving = 11;
constexpr USHORT kCardGone = 0xFFFF;
// The RF front-end pins of normal power (the high-power mechanism's off
// state).
constexpr ULONG kRegRfPinsOutput = 0x80;
constexpr ULONG kRegRfPinsSelect = 0x84;
constexpr UCHAR kRfPinsOutputNormal = 0x84;
constexpr UCHAR kRfPinsSelectNormal = 0x88;

void AgeBssList(AdapterContext* Adapter) {
  if (Adapter->SurveyRunning != 0) {
    Adapter->BssAgeCalls = 0;
    return;
  }
  if (Adapter->BssAgeCalls < kBssAgeCallsBeforeHalving) {
    Adapter->BssAgeCalls += 1;
    return;
  }
  Adapter->BssAgeCalls = 0;
  NdisAcquireSpinLock(&Adapter->BssListLock);
  MacHalveBssAges(Adapter);
  NdisReleaseSpinLock(&Adapter->BssListLock);
}

// With no frame received for a whole period the strong-signal reduction
// of the RF front end is taken back.
void RestoreHighPower(AdapterContext* Adapter) {
  if (Adapter->SurveyRunning != 0 || Adapter->HighPowerMachenism == 0 ||
      Adapter->AdhocAdaptiveSuspended != 0) {
    return;
  }
  const ULONGLONG received = Adapter->RxStats.Frames;
  if (received == Adapter->HighPowerRxFrames && Adapter->HighPowerOn != 0) {
    HalWrite8(Adapter, kRegRfPinsOutput, kRfPinsOutputNormal);
    HalWrite8(Adapter, kRegRfPinsSelect, kRfPinsSelectNormal);
    Adapter->HighPowerOn = 0;
  }
  Adapter->HighPowerRxFrames = received;
}

void CountPeriod(AdapterContext* Adapter) {
  Adapter->PreviousTxFramesLastPeriod = Adapter->TxFramesLastPeriod;
  Adapter->PreviousRxFramesLastPeriod = Adapter->RxFramesLastPeriod;
  const ULONGLONG sent = Adapter->TxCompletion.Frames;
  Adapter->TxFramesLastPeriod = static_cast<ULONG>(sent - Adapter->TxFramesAtLastCheck);
  Adapter->TxFramesAtLastCheck = sent;
  const ULONG directed = static_cast<ULONG>(Adapter->RxStats.DirectedFrames);
  Adapter->RxFramesLastPeriod = directed - Adapter->DirectedFrameBaseline;
  Adapter->DirectedFrameBaseline = directed;
}

}  // namespace

BOOLEAN MpCheckForHang(NDIS_HANDLE MiniportAdapterContext) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  MpPollRadioSwitch(Adapter, FALSE);
  if (Adapter->RadioOff != 0) {
    Adapter->ReconnectPending = 0;
    return FALSE;
  }
  // NDIS calls this at dispatch level beside the driver's timers, its DPC
  // and its requests on other processors: the radio steps read and change
  // the state those change (the survey, the antenna, the link and media
  // state) under AdapterLock, as they do. BssListLock is taken between
  // them, never together with it.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Adapter->bDCST != 0) HalDynamicCsThreshold(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  AgeBssList(Adapter);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  HalDynamicInitialGain(Adapter);
  HalTxPowerTrackingOnRateChange(Adapter);
  RestoreHighPower(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);

  if (HalRead16(Adapter, RegInterruptStatus) == kCardGone) {
    if (Adapter->SurveyRunning != 0) MacRequestSurveyStop(Adapter);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    MpFlushWaitingSends(Adapter);
    MpFlushTxRings(Adapter);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    Adapter->ReconnectPending = 0;
    return FALSE;
  }

  NdisAcquireSpinLock(&Adapter->AdapterLock);
  CountPeriod(Adapter);
  const BOOLEAN supervise = Adapter->ActingAsAp == 0 && Adapter->SurveyRunning == 0;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  // The supervision takes AdapterLock itself.
  if (supervise) MpLinkSupervision(Adapter);
  if (Adapter->DFSEnable != 0) HalRadarDetectCheck(Adapter);

  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (HalDetectHang(Adapter)) {
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    Adapter->ReconnectPending = 0;
    return TRUE;
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);

  if (Adapter->ReconnectPending != 0) {
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    MacReconnectAfterLinkLoss(Adapter);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    MpLogEvent(Adapter, kEventCategoryRoaming, EventReasonRoamingApLeaving, 0, 0);
    Adapter->ReconnectPending = 0;
  }
  return FALSE;
}
