// The dual-band candidate walk: when the SSID was not found, the
// hidden-SSID access points of the AgedBssList are tried one by one, first
// on the band the station is on, then (automatic mode) on the other, each
// join through the band switch.
#include "driver/hal/radio_state.h"
#include "driver/mac/scan/band_switch.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/work_items.h"

namespace {

// Control runs in a loop through the band switch: a walk start or a later retry moves the cursor
// to a fitting entry, copies it and the SSID into BandSwitch, and schedules a work item that
// queues the join command. The cursor and band survive between calls, so each call resumes after
// the last entry tried. JoinWorkPending, under JoinWorkLock, lets one join wait at a time.
constexpr UCHAR kJoinIdle = 1;
constexpr UCHAR kJoinQueued = 2;
constexpr UCHAR kWalkStartBand = 0;
constexpr UCHAR kWalk5GHz = 1;
constexpr UCHAR kWalk24GHz = 2;

BOOLEAN FitsBand(const AdapterContext* Adapter, const BssDescriptor& Entry) {
  const BandSwitchState& b = Adapter->BandSwitch;
  // A walk begun on 5 GHz takes 5 GHz entries while WalkBand is 0, then the others once it is 2.
  const BOOLEAN want5GHz =
      b.WalkBand == kWalk5GHz || (b.WalkBand == kWalkStartBand && b.WalkStartBand == kWirelessMode5GHz);
  return want5GHz ? Entry.Mode == kWirelessMode5GHz : Entry.Mode != kWirelessMode5GHz;
}

}  // namespace

BOOLEAN MacConnectSsidDualBand(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength) {
  if (Adapter->RfChipType != RfZpx6B02) return FALSE;
  if (SsidLength > kSsidMaxLength) SsidLength = kSsidMaxLength;
  if (Ssid == nullptr || MacIsSsidUnprintable(Ssid, SsidLength)) return FALSE;
  BandSwitchState& b = Adapter->BandSwitch;
  b.WalkCursor = -1;
  Adapter->DualBandWalkActive = 1;
  b.WalkStartBand = Adapter->CurrentWirelessMode;
  b.WalkBand = kWalkStartBand;
  // The result is ignored: TRUE is returned even if no entry fits and the walk has already ended
  // here.
  MacTryNextDualBandCandidate(Adapter, Ssid, SsidLength);
  return TRUE;
}

ULONG MacNextHiddenCandidate(AdapterContext* Adapter, BssDescriptor** Entry) {
  BandSwitchState& b = Adapter->BandSwitch;
  while (b.WalkCursor + 1 < static_cast<LONG>(Adapter->AgedBssListCount)) {
    // The cursor moves before the test, so a rejected entry is not looked at again in this pass.
    b.WalkCursor += 1;
    BssDescriptor& e = Adapter->AgedBssList[b.WalkCursor];
    if (e.HiddenSsid && FitsBand(Adapter, e)) {
      Adapter->HomeChannel = e.Channel;
      *Entry = &e;
      return 1;
    }
  }
  return 2;
}

BOOLEAN MacTryNextDualBandCandidate(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength) {
  BandSwitchState& b = Adapter->BandSwitch;
  for (;;) {
    BssDescriptor* entry = nullptr;
    if (MacNextHiddenCandidate(Adapter, &entry) == 1) {
      // A copy, because a survey's merge can rewrite the AgedBssList before the work item runs.
      MacCopyBssList(&b.Candidate, entry, 1);
      MacScheduleCandidateJoin(Adapter, Ssid, SsidLength);
      return TRUE;
    }
    // A nonzero WalkBand means the second pass is over, which limits a walk to two passes.
    if (b.WalkBand != kWalkStartBand || Adapter->WirelessMode != kWirelessModeAuto) break;
    b.WalkBand = b.WalkStartBand == kWirelessMode5GHz ? kWalk24GHz : kWalk5GHz;
    b.WalkCursor = -1;
  }
  Adapter->ReconnectCountdown = 0;
  Adapter->DualBandWalkActive = 0;
  // A finished survey can start this walk again, so surveying after every walk could loop without
  // pause: 0 becomes 1 and surveys, the next end returns to 0 and does not. The caller must hold
  // AdapterLock for the survey start.
  b.WalkResurvey = b.WalkResurvey ? 0 : 1;
  if (b.WalkResurvey) MacStartSiteSurveyLocked(Adapter, TRUE);
  return FALSE;
}

void MacScheduleCandidateJoin(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength) {
  if (Adapter->Halting) return;
  if (SsidLength > kSsidMaxLength) SsidLength = kSsidMaxLength;
  NdisAcquireSpinLock(&Adapter->JoinWorkLock);
  if (Adapter->JoinWorkPending != kJoinIdle) {
    NdisReleaseSpinLock(&Adapter->JoinWorkLock);
    return;
  }
  SsidRecord& copy = Adapter->BandSwitch.CandidateSsid;
  NdisZeroMemory(&copy, sizeof copy);
  if (Ssid != nullptr && SsidLength != 0) NdisMoveMemory(copy.Bytes, Ssid, SsidLength);
  copy.Length = Ssid != nullptr ? SsidLength : 0;
  Adapter->JoinWorkPending = kJoinQueued;
  NdisReleaseSpinLock(&Adapter->JoinWorkLock);
  // On failure the idle value must come back, or every later join would be dropped as pending.
  if (MpScheduleWorkItem(Adapter, WorkItemId::BandCommand) != NDIS_STATUS_SUCCESS) {
    NdisAcquireSpinLock(&Adapter->JoinWorkLock);
    Adapter->JoinWorkPending = kJoinIdle;
    NdisReleaseSpinLock(&Adapter->JoinWorkLock);
  }
}

void MacBandCommandWorkItem(AdapterContext* Adapter) {
  MacQueueBandCommand(Adapter, Adapter->BandSwitch.Candidate.Mode, 1, kBandCommandJoinInfra);
  NdisAcquireSpinLock(&Adapter->JoinWorkLock);
  // Normally 2 drops to 1, idle again; the event is set only when the count reaches 0.
  Adapter->JoinWorkPending = static_cast<UCHAR>(Adapter->JoinWorkPending - 1);
  const BOOLEAN idle = Adapter->JoinWorkPending == 0;
  NdisReleaseSpinLock(&Adapter->JoinWorkLock);
  if (idle) NdisSetEvent(&Adapter->JoinWorkIdleEvent);
}
