// Moving with our access point: on its notice, data waits and the radar
// channels concerned are blocked; when the time comes, the BSS's scan
// entries get the new channel and the reconnect finds it there.
#include "driver/mac/scan/blocked_channels.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/initialize_seams.h"

namespace {

// Body: mode byte, target channel, beacons left.
constexpr ULONG kCsaBodyLength = 3;
constexpr ULONG kCsaNewChannel = 1;
constexpr ULONG kCsaCount = 2;

// 5 GHz channels with radar rules; these get blocked around a move.
bool IsRadarChannel(UCHAR Channel) { return Channel == 52 || Channel == 56 || Channel == 60 || Channel == 64; }

// Our working channel: the one saved when a survey started, if one runs,
// else the home channel.
UCHAR ChannelInUse(AdapterContext* Adapter) {
  return Adapter->SurveyRunning ? Adapter->Survey.SavedHomeChannel : Adapter->HomeChannel;
}

}  // namespace

void MacReceiveChannelSwitch(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  if (!Adapter->SpectrumManagement) return;
  const InfoElement csa = MacFindInfoElement(Frame, Length, kEidChannelSwitch, kVendorAny);
  if (csa.Body == nullptr || csa.Length < kCsaBodyLength) return;
  const UCHAR channel = csa.Body[kCsaNewChannel];
  // A target we may not use (forged or broken notice): do nothing.
  if (channel == 0 || MacFindScanChannel(Adapter, channel) < 0) return;
  ULONG delayMs = static_cast<ULONG>(Adapter->JoinBeaconInterval) * csa.Body[kCsaCount];
  if (delayMs > kChannelSwitchDelayCapMs) delayMs = kChannelSwitchDelayCapMs;

  Adapter->ChannelSwitchTarget = channel;
  Adapter->ChannelSwitchPending = 1;
  if (IsRadarChannel(Adapter->HomeChannel)) MacBlockChannel(Adapter, ChannelInUse(Adapter), kSwitchedAwayHoldMs);
  if (IsRadarChannel(channel)) MacBlockChannel(Adapter, channel, delayMs + kSwitchTargetExtraHoldMs);
  // Every repeated notice restarts the timer from its own count.
  NdisMSetTimer(MpTimer(Adapter, TimerId::ChannelSwitchApply), delayMs);
}

void MacApplyChannelSwitch(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Adapter->ChannelSwitchPending) {
    Adapter->ChannelSwitchPending = 0;
    if (Adapter->SurveyRunning) {
      MacRequestSurveyStop(Adapter);
    } else {
      for (UCHAR i = 0; i < Adapter->ScanListCount; ++i) {
        BssDescriptor& entry = Adapter->ScanList[i];
        if (MpEqualMemory(entry.Bssid, Adapter->CurrentBssid, kMacAddressLength)) {
          entry.Channel = Adapter->ChannelSwitchTarget;
        }
      }
      // The old channel's link is gone though media stays connected; the
      // reconnect must not treat this BSS as the one we are on.
      if (Adapter->LinkUp) {
        Adapter->LinkUp = 0;
        Adapter->CurrentBssidLength = 0;
        NdisZeroMemory(Adapter->CurrentBssid, kMacAddressLength);
      }
      MacReconnectAfterLinkLoss(Adapter);
    }
  }
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

void MacChannelSwitchApplyTimer(AdapterContext* Adapter) { MacApplyChannelSwitch(Adapter); }

// Not scheduled by anything today; when run it does what the timer does
// and wakes whoever waits for the move.
void MacChannelSwitchWorkItem(AdapterContext* Adapter) {
  MacApplyChannelSwitch(Adapter);
  NdisSetEvent(&Adapter->ChannelSwitchDoneEvent);
}

BOOLEAN MacBeaconAfterChannelSwitch(AdapterContext* Adapter, const Rfd*) {
  return Adapter->SwitchInProgress ? FALSE : TRUE;
}
