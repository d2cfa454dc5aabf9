// Roaming and reconnection (see roaming.h).
#include "driver/mac/node/roaming.h"

#include "driver/hal/rf/rf_access.h"
#include "driver/mac/node/ap_mode.h"
#include "driver/mac/scan/band_switch.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/mgmt/mgmt_seams.h"
#include "driver/mac/link/power_save.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/timers.h"

namespace {

constexpr ULONG kFirstPeriodMs = 100;
// A weak, light link for longer than this starts a roaming survey, and the
// roaming timer then pauses for the second figure.
constexpr ULONG kWeakLinkLimitMs = 6000;
constexpr ULONG kAfterRoamingSurveyMs = 3000;
// The reconnect countdown: roaming-timer runs during which the survey
// tries a selection after every channel.
constexpr UCHAR kReconnectRuns = 20;
// RF register 5 of the Philips chip while it surveys for roaming (the
// survey's end writes the usual value back).
constexpr ULONG kRfRegister5 = 5;
constexpr ULONG kRfRegister5Roaming = 0x29DFB;
constexpr ULONG kRfRegister5Usual = 0xC9DFB;
constexpr ULONG kRfRegisterStallUs = 10;

void ResetBeaconActivity(AdapterContext* Adapter) {
  for (ULONG i = 0; i < kLinkActivitySlots; ++i) Adapter->PowerSave.BeaconWindow[i] = 1;
}

ULONG SumOfWindow(const ULONG* Window, ULONG Slots) {
  ULONG sum = 0;
  for (ULONG i = 0; i < Slots; ++i) sum += Window[i];
  return sum;
}

BOOLEAN WatchesInfrastructureLink(AdapterContext* Adapter) {
  return !Adapter->ActingAsAp && !Adapter->RadioOff && !Adapter->SurveyRunning && Adapter->NetworkType != 0 &&
         Adapter->LinkUp && !HalBandSwitchRunning(Adapter) && Adapter->AntennaEvaluating == 0;
}

}  // namespace

void MacRoamingTimer(AdapterContext* Adapter) {
  ULONG period = kFirstPeriodMs;
  // The station table, the link and the survey state are kept under
  // AdapterLock: the hang check's supervision and reconnect, the surveys
  // and the requests change them on other processors.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Adapter->ActingAsAp || Adapter->IbssLinkUp) MacApAgeStations(Adapter);
  const BOOLEAN watching = WatchesInfrastructureLink(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  if (watching) {
    NdisAcquireSpinLock(&Adapter->AdapterLock);
    MacCheckLinkActivity(Adapter, &period);
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    // A BSS without a beacon interval would re-arm at once for ever.
    if (period == 0) period = kFirstPeriodMs;
    if (!MacIsWildcardSsid(Adapter->SSID.Buffer, Adapter->SSID.Length)) MacCheckRoaming(Adapter, &period);
  } else {
    ResetBeaconActivity(Adapter);
    Adapter->PowerSave.WeakLinkMs = 0;
  }
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Adapter->ReconnectCountdown > 0) Adapter->ReconnectCountdown -= 1;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  Adapter->PowerSave.WeakLinkMs += period;
  NdisMSetTimer(MpTimer(Adapter, TimerId::Roaming), period);
}

void MacCheckRoaming(AdapterContext* Adapter, ULONG* PeriodMs) {
  // The link windows are written by the hang check's supervision under
  // AdapterLock.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  ULONG slots = Adapter->LinkMonitorWindowLength;
  if (slots > kLinkWindowRoom) slots = kLinkWindowRoom;
  const ULONG received = SumOfWindow(Adapter->LinkRxWindow, slots);
  const ULONG sent = SumOfWindow(Adapter->LinkSendWindow, slots);
  const ULONG retries = SumOfWindow(Adapter->LinkRetryWindow, slots);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  const ULONG heavy = Adapter->RSSIRoamingHeavyTrafficThreshold;
  ULONG& weak = Adapter->PowerSave.WeakLinkMs;
  if (received + sent > heavy) {
    weak = 0;  // a busy link
  } else if (sent > heavy / 2 && retries < sent / 2) {
    weak = 0;  // the link carries traffic well
  } else if (Adapter->AveragedSignalStrength > static_cast<LONG>(Adapter->RSSIRoamingWeakSignalThreshold)) {
    weak = 0;
  }
  if (weak <= kWeakLinkLimitMs) return;
  MacStartRoamingSurvey(Adapter);
  MpLogEvent(Adapter, kEventCategoryRoaming, EventReasonRoamingWeakSignal, 0, 0);
  weak = 0;
  *PeriodMs = kAfterRoamingSurveyMs;
}

void MacStartRoamingSurvey(AdapterContext* Adapter) {
  if (Adapter->RfChipType != RfPhilips) return;
  Adapter->StopAtCurrent = 1;
  Adapter->ReconnectCountdown = kReconnectRuns;
  HalWriteRfRegister(Adapter, kRfRegister5, kRfRegister5Roaming);
  NdisStallExecution(kRfRegisterStallUs);
  MacStartSiteSurvey(Adapter, FALSE);
  if (Adapter->SurveyRunning) return;
  // The survey was refused (a join is in progress, or the RF is off): no finish will put the register back or clear the flags,
  // and a later survey must not end as a roaming one.
  HalWriteRfRegister(Adapter, kRfRegister5, kRfRegister5Usual);
  NdisStallExecution(kRfRegisterStallUs);
  Adapter->StopAtCurrent = 0;
  Adapter->ReconnectCountdown = 0;
}

void MacFinishRoamingSurvey(AdapterContext* Adapter) {
  if (Adapter->RfChipType != RfPhilips) return;
  const UCHAR* ssid = Adapter->SSID.Buffer;
  const ULONG ssidLength = Adapter->SSID.Length;
  if (MacSelectBss(Adapter, ssid, ssidLength, TRUE) == 1) MacConnectToSsid(Adapter, ssid, ssidLength);
  Adapter->ReconnectCountdown = 0;
  Adapter->StopAtCurrent = 0;
}

void MacReconnectAfterLinkLoss(AdapterContext* Adapter) {
  if (Adapter->IbssLinkUp) return;
  Adapter->ReconnectCountdown = kReconnectRuns;
  Adapter->ReconnectTargetArmed = 1;
  Adapter->ReconnectTargetFound = 0;
  NdisMoveMemory(Adapter->ReconnectPreviousBssid, Adapter->CurrentBssid, sizeof Adapter->ReconnectPreviousBssid);
  Adapter->ReconnectPreviousBssidLength = Adapter->CurrentBssidLength;
  Adapter->ReconnectPreviousSsid = Adapter->CurrentSsid;
  MacStartSiteSurveyLocked(Adapter, TRUE);
}
