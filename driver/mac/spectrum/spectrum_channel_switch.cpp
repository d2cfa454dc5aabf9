// Following our access point to a new channel: an announcement holds data
// back and blocks the radar channels involved until the switch time; the
// timer then re-labels the BSS's scan entries with the target channel and
// lets the reconnect logic find it there.
#include "driver/mac/scan/blocked_channels.h"
#include "driver/mac/node/connection_seams.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/spectrum/spectrum.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/init/initialize_seams.h"

namespace {

// Mode, new channel, count.
constexpr ULONG kCsaBodyLength = 3;
constexpr ULONG kCsaNewChannel = 1;
constexpr ULONG kCsaCount = 2;

// The 5 GHz channels that need radar detection and are blocked around a
// switch.
bool IsRadarChannel(UCHAR Channel) { return Channel == 52 || Channel == 56 || Channel == 60 || Channel == 64; }

// The channel the station uses: the home channel saved at the start of a
// running survey, else the home channel.
UCHAR ChannelInUse(AdapterContext* Adapter) {
  return Adapter->SurveyRunning ? Adapter->Survey.SavedHomeChannel : Adapter->HomeChannel;
}

}  // namespace

void MacReceiveChannelSwitch(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length) {
  if (!Adapter->SpectrumManagement) return;
  const InfoElement csa = MacFindInfoElement(Frame, Length, kEidChannelSwitch, kVendorAny);
  if (csa.Body == nullptr || csa.Length < kCsaBodyLength) return;
  const UCHAR channel = csa.Body[kCsaNewChannel];
  // The station cannot follow to a channel it may not use: a frame that
  // names one (a spoofed or a broken announcement) changes nothing.
  if (channel == 0 || MacFindScanChannel(Adapter, channel) < 0) return;
  ULONG delayMs = static_cast<ULONG>(Adapter->JoinBeaconInterval) * csa.Body[kCsaCount];
  if (delayMs > kChannelSwitchDelayCapMs) delayMs = kChannelSwitchDelayCapMs;

  Adapter->ChannelSwitchTarget = channel;
  Adapter->ChannelSwitchPending = 1;
  if (IsRadarChannel(Adapter->HomeChannel)) MacBlockChannel(Adapter, ChannelInUse(Adapter), kSwitchedAwayHoldMs);
  if (IsRadarChannel(channel)) MacBlockChannel(Adapter, channel, delayMs + kSwitchTargetExtraHoldMs);
  // Each repetition of the announcement re-arms the timer by its own count.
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
      // The link on the old channel is over (the media state stays): the
      // reconnect's selection must not take the BSS for the current one.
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

// Nothing schedules this work item; run, it applies a pending switch as
// the timer does and tells a waiter that the switch is done.
void MacChannelSwitchWorkItem(AdapterContext* Adapter) {
  MacApplyChannelSwitch(Adapter);
  NdisSetEvent(&Adapter->ChannelSwitchDoneEvent);
}

BOOLEAN MacBeaconAfterChannelSwitch(AdapterContext* Adapter, const Rfd*) {
  return Adapter->SwitchInProgress ? FALSE : TRUE;
}
