// The media state, the link windows and the link supervision.
#include "driver/miniport/core/media_state.h"

#include "driver/hal/signal/antenna.h"
#include "driver/hal/rate/protection.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/init/nic_start.h"

// Samples link traffic on each supervision step into a ring of window slots, judges from the
// window whether the link is alive, and turns that verdict into media connects, disconnects and
// reconnect attempts. MpLinkSupervision fills one slot, may start a reconnect, and calls
// MpUpdateLinkState, which compares MpLinkActive with MediaStatus and passes a change to
// MpSetMediaState. That call refills the windows to match the new state, so the next verdicts
// agree with it. AdapterLock guards the shared state but is dropped around each media state
// change, so fields may have changed once it is held again.
ULONG MpReconnectAttempts = 0;

namespace {

constexpr ULONG kRegBssidLow = 0x2E;
constexpr ULONG kRegBssidHigh = 0x30;
constexpr UCHAR kNetworkTypeInfrastructureBit = 0x08;
constexpr ULONG kAuthModeWpaNone = 5;
constexpr ULONG kReconnectAttemptsBeforeSurvey = 3;

ULONG Slots(const AdapterContext* Adapter) {
  return Adapter->LinkMonitorWindowLength < kLinkWindowRoom ? Adapter->LinkMonitorWindowLength : kLinkWindowRoom;
}

void FillWindows(AdapterContext* Adapter, ULONG Value) {
  // Fills the whole room, not just the slots in use, so no stale sample shows up when the window
  // length grows later.
  for (ULONG i = 0; i < kLinkWindowRoom; ++i) {
    Adapter->LinkBeaconWindow[i] = Value;
    Adapter->LinkRxWindow[i] = Value;
  }
}

}  // namespace

void MpSetMediaState(AdapterContext* Adapter, NDIS_STATUS Status, BOOLEAN Force, ULONG Reason) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  if (Adapter->DevicePowerState != kDevicePowerD0) {
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  if (Adapter->IbssLinkUp && Adapter->ConnectedOnIbssState) Status = NDIS_STATUS_MEDIA_CONNECT;
  // Tested after the IBSS rule, so it wins: network type 0 with WPA-None and EncAlgorithm 0 is
  // reported disconnected even when the line above chose connect.
  if (Adapter->NetworkType == 0 && Adapter->AuthenticationMode == kAuthModeWpaNone && Adapter->EncAlgorithm == 0) {
    Status = NDIS_STATUS_MEDIA_DISCONNECT;
  }
  if (!Force && Status == Adapter->MediaStatus) {
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  const NDIS_STATUS old = Adapter->MediaStatus;
  // Recorded before the lock is let go, so a second caller with the same status meanwhile is
  // dropped as a repeat unless forced.
  Adapter->MediaStatus = Status;
  MpLogLinkEvent(Adapter, Reason, old, Status);
  // NDIS is never called with a spin lock held: AdapterLock is let go
  // around the indication, as around every indication of the driver.
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MpIndicateStatus(Adapter, Status);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  const BOOLEAN connected = Status == NDIS_STATUS_MEDIA_CONNECT;
  // Clearing the running counts keeps the next supervision step from storing traffic from before
  // the disconnect as a sign of life.
  if (!connected) {
    Adapter->DirectedFrameBaseline = static_cast<ULONG>(Adapter->RxStats.DirectedFrames);
    Adapter->LinkBeaconCount = 0;
    Adapter->RxFramesLastPeriod = 0;
  }
  // Ones give a new link a full window of grace: with 5 slots, it can be judged dead only after
  // five silent steps have overwritten them.
  FillWindows(Adapter, connected ? 1 : 0);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

BOOLEAN MpLinkActive(AdapterContext* Adapter) {
  if (Adapter->RadioOff) return TRUE;
  if (!Adapter->LinkUp && !Adapter->IbssLinkUp) return FALSE;
  for (ULONG i = 0; i < Slots(Adapter); ++i) {
    if (Adapter->LinkBeaconWindow[i] != 0 || Adapter->LinkRxWindow[i] != 0) return TRUE;
  }
  return FALSE;
}

void MpUpdateLinkState(AdapterContext* Adapter) {
  if (MpLinkActive(Adapter)) {
    if (Adapter->MediaStatus != NDIS_STATUS_MEDIA_CONNECT) {
      NdisReleaseSpinLock(&Adapter->AdapterLock);
      MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_CONNECT, FALSE, EventReasonLinkChangedInCheckForHang);
      NdisAcquireSpinLock(&Adapter->AdapterLock);
    }
    return;
  }
  // The clean-up below runs once per loss, since later steps find the disconnect already recorded.
  if (Adapter->MediaStatus == NDIS_STATUS_MEDIA_DISCONNECT) return;
  Adapter->ProtectionLongPreamble = 0;
  Adapter->PreambleState = Adapter->PreambleMode;
  HalClearStationRxRates(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, FALSE, EventReasonLinkChangedInCheckForHang);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  // Network type 0 keeps its link flags, so a beacon or directed frame in a later slot makes
  // MpLinkActive TRUE again without a new join.
  if (Adapter->NetworkType != 0) {
    const UCHAR type = HalRead8(Adapter, RegNetworkType);
    HalWrite8(Adapter, RegNetworkType, static_cast<UCHAR>(type & ~kNetworkTypeInfrastructureBit));
    Adapter->IbssLinkUp = 0;
    Adapter->LinkUp = 0;
  }
}

void MpLinkSupervision(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  // A window length of 0 would make the modulo below divide by zero, so at least one slot is used.
  const ULONG slots = Slots(Adapter) != 0 ? Slots(Adapter) : 1;
  const ULONG slot = Adapter->LinkStepCounter % slots;
  Adapter->LinkStepCounter += 1;
  Adapter->LinkBeaconWindow[slot] = Adapter->LinkBeaconCount;
  Adapter->LinkBeaconCount = 0;
  Adapter->LinkRxWindow[slot] = Adapter->RxFramesLastPeriod;
  // The packets handed to the send handler and the transmit retries of
  // the step, read by the roaming decision.
  Adapter->LinkSendWindow[slot] = static_cast<ULONG>(Adapter->SendHandlerPacketCount - Adapter->LinkSendSeen);
  Adapter->LinkSendSeen = Adapter->SendHandlerPacketCount;
  Adapter->LinkRetryWindow[slot] = static_cast<ULONG>(Adapter->TxPath.RetryTotal - Adapter->LinkRetrySeen);
  Adapter->LinkRetrySeen = Adapter->TxPath.RetryTotal;
  // Leaves before MpUpdateLinkState, because MpLinkActive answers TRUE with the radio off and a
  // connect would be indicated.
  if (Adapter->RadioOff) {
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    return;
  }
  // Longer beacon intervals get a longer window: an interval of 100 gives 5 slots, 500 gives 10
  // and 1000 gives 15, capped at the room.
  const ULONG windows = 5 * (Adapter->BeaconInterval / 500 + 1);
  Adapter->LinkMonitorWindowLength = windows < kLinkWindowRoom ? windows : kLinkWindowRoom;
  BOOLEAN survey = FALSE;
  if (!Adapter->DisassociatedByRequest && !Adapter->OwnIbssStarted && !MpLinkActive(Adapter) &&
      !MacIsJoinInProgress(Adapter)) {
    if (Adapter->ReconnectBackoff == 0) {
      LARGE_INTEGER now;
      NdisGetCurrentSystemTime(&now);
      // Yields 2 to 7. The count drops by one per step and the next attempt comes on the step
      // after it reaches 0, so 2 means the third step from now.
      Adapter->ReconnectBackoff = static_cast<ULONG>((static_cast<ULONGLONG>(now.QuadPart) >> 10) % 6) + 2;
      HalSwitchAntennaIfEnabled(Adapter);
      MpReconnectAttempts += 1;
      // Attempts 1 and 2 try the configured SSID and fall back to a survey if that fails; attempt
      // 3 resets the count and goes straight to the survey.
      if (MpReconnectAttempts < kReconnectAttemptsBeforeSurvey) {
        survey = !MacConnectToSsid(Adapter, Adapter->SSID.Buffer, Adapter->SSID.Length);
      } else {
        MpReconnectAttempts = 0;
        survey = TRUE;
      }
    } else {
      Adapter->ReconnectBackoff -= 1;
    }
  }
  MpUpdateLinkState(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  // The survey takes AdapterLock itself.
  if (survey) MacStartSiteSurvey(Adapter, TRUE);
}

void MpWriteBasicRates(AdapterContext* Adapter) { HalWrite16(Adapter, RegBasicRates, Adapter->BasicRateBitmap); }

void MpWriteBssid(AdapterContext* Adapter, const UCHAR* Bssid) {
  // The first address byte goes into the lowest bits: bytes 00 11 22 33 44 55 are written as
  // 0x1100 and 0x55443322.
  HalWrite16(Adapter, kRegBssidLow, static_cast<USHORT>(Bssid[0] | (Bssid[1] << 8)));
  HalWrite32(Adapter, kRegBssidHigh,
             static_cast<ULONG>(Bssid[2]) | (static_cast<ULONG>(Bssid[3]) << 8) |
                 (static_cast<ULONG>(Bssid[4]) << 16) | (static_cast<ULONG>(Bssid[5]) << 24));
}
