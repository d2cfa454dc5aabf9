// TKIP MIC failures and the countermeasures: each failure is reported to
// NDIS as an authentication request with the error flags of its kind; the
// first of a kind opens a 60-second window, a second one within it arms
// the countermeasures and blocks the current BSSID for 60 seconds.
#include "driver/mac/security/security_countermeasures.h"

#include "driver/hal/radio_ports.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "driver/miniport/core/timers.h"

namespace {

constexpr LONGLONG kTicksPerMs = 10000;  // system time is in 100 ns units
constexpr USHORT kReasonMicFailure = 14;
// The chip's BSSID (I/O 0x2E 16 bits, 0x30 32 bits) and the network-type
// byte whose bits 2-3 say ad hoc and infrastructure.
constexpr ULONG kRegBssidLow = 0x2E;
constexpr ULONG kRegBssidHigh = 0x30;
constexpr ULONG kRegNetworkType = 0x58;
constexpr UCHAR kNetworkTypeBits = 0x0C;

// The status buffer: status type 0 (authentication), then one request
// {length 16, BSSID with two bytes of padding, flags}.
struct MicFailureIndication {
  ULONG StatusType;
  ULONG Length;
  UCHAR Bssid[6];
  UCHAR Padding[2];
  ULONG Flags;
};
static_assert(sizeof(MicFailureIndication) == 20);
static_assert(offsetof(MicFailureIndication, Bssid) == 8 && offsetof(MicFailureIndication, Flags) == 16);

LONGLONG Now() {
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);
  return now.QuadPart;
}

// Called with AdapterLock held (the receive path's), which is let go
// around the indication as around every indication of received frames.
void Indicate(AdapterContext* Adapter, ULONG Flags) {
  MicFailureIndication indication{};
  indication.StatusType = 0;
  indication.Length = 16;
  NdisMoveMemory(indication.Bssid, Adapter->CurrentBssid, 6);
  indication.Flags = Flags;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  NdisMIndicateStatus(Adapter->MiniportHandle, NDIS_STATUS_MEDIA_SPECIFIC_INDICATION, &indication,
                      sizeof indication);
  NdisMIndicateStatusComplete(Adapter->MiniportHandle);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
}

void CancelTimer(AdapterContext* Adapter, TimerId Id) {
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(MpTimer(Adapter, Id), &cancelled);
}

// A window closes: the kind's flag clears and its timer stops.
void CloseWindow(AdapterContext* Adapter, UCHAR* Flag, TimerId Id) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  *Flag = 0;
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  CancelTimer(Adapter, Id);
}

}  // namespace

void SecReportMicFailure(AdapterContext* Adapter, ULONG Kind) {
  if (Kind != kMicFailurePairwise && Kind != kMicFailureGroup) return;
  const bool pairwise = Kind == kMicFailurePairwise;
  UCHAR* flag = pairwise ? &Adapter->PairwiseMicFailure : &Adapter->GroupMicFailure;
  const TimerId timer = pairwise ? TimerId::Countermeasure1 : TimerId::Countermeasure2;
  const ULONG flags = pairwise ? kAuthRequestPairwiseError : kAuthRequestGroupError;
  if (*flag == 0) {
    *flag = 1;
    NdisMSetTimer(MpTimer(Adapter, timer), kMicFailureWindowMs);
    Indicate(Adapter, flags);
    return;
  }
  // The second failure of the kind within its window.
  *flag = 0;
  CancelTimer(Adapter, timer);
  Adapter->CountermeasuresArmed = 1;
  SecBlockBssid(Adapter, Adapter->CurrentBssid);
  Indicate(Adapter, flags);
}

// The window timers run without AdapterLock; the timer register holds an
// adapter reference around them.
void SecCountermeasureTimer1(AdapterContext* Adapter) {
  CloseWindow(Adapter, &Adapter->PairwiseMicFailure, TimerId::Countermeasure1);
}

void SecCountermeasureTimer2(AdapterContext* Adapter) {
  CloseWindow(Adapter, &Adapter->GroupMicFailure, TimerId::Countermeasure2);
}

void SecBlockBssid(AdapterContext* Adapter, const UCHAR* Bssid) {
  for (BlockedBssid& entry : Adapter->BlockedBssidList) {
    if (entry.InUse) continue;
    entry.InUse = 1;
    NdisMoveMemory(entry.Bssid, Bssid, 6);
    entry.TimeAdded = Now();
    return;
  }
}

BOOLEAN SecIsBssidBlocked(AdapterContext* Adapter, const UCHAR* Bssid) {
  for (BlockedBssid& entry : Adapter->BlockedBssidList) {
    if (!entry.InUse || !MpEqualMemory(entry.Bssid, Bssid, 6)) continue;
    const LONGLONG elapsedMs = (Now() - entry.TimeAdded) / kTicksPerMs;
    if (elapsedMs < kMicFailureWindowMs) return TRUE;
    entry.InUse = 0;
    NdisZeroMemory(entry.Bssid, 6);
    return FALSE;
  }
  return FALSE;
}

void SecCountermeasureDisassociate(AdapterContext* Adapter) {
  if (!Adapter->LinkUp && !Adapter->IbssLinkUp) return;
  if (Adapter->LinkUp) {
    // The report frame has completed, so the disassociation follows it on
    // the air (in place of a 40 ms busy wait under the lock).
    MgmtFrameBuffer* buffer = MpTakeFrameBuffer(Adapter);
    if (buffer != nullptr) {
      FrameBuffer frame{buffer->Virtual, 0};
      MacBuildMgmtHeader(Adapter, &frame, kFcDisassociation, Adapter->CurrentBssid, 6, Adapter->CurrentBssid, 6);
      frame.Data[frame.Length] = static_cast<UCHAR>(kReasonMicFailure);
      frame.Data[frame.Length + 1] = static_cast<UCHAR>(kReasonMicFailure >> 8);
      frame.Length = static_cast<USHORT>(frame.Length + 2);
      buffer->View = frame;
      MpSendManagementFrame(Adapter, buffer);
    }
    MpClearDefaultKeys(Adapter);
  } else {
    Adapter->IbssLinkUp = 0;
    Adapter->LinkUp = 0;
    NdisZeroMemory(Adapter->CurrentBssid, sizeof Adapter->CurrentBssid);
    HalWrite16(Adapter, kRegBssidLow, 0);
    HalWrite32(Adapter, kRegBssidHigh, 0);
    HalWrite8(Adapter, kRegNetworkType,
              static_cast<UCHAR>(HalRead8(Adapter, kRegNetworkType) & ~kNetworkTypeBits));
    CancelTimer(Adapter, TimerId::SoftwareBeacon);
  }
  Adapter->MediaStatus = NDIS_STATUS_MEDIA_DISCONNECT;
  MpLogLinkEvent(Adapter, EventReasonMicErrorPacket, 0, 0);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
  NdisMIndicateStatus(Adapter->MiniportHandle, NDIS_STATUS_MEDIA_DISCONNECT, nullptr, 0);
  NdisMIndicateStatusComplete(Adapter->MiniportHandle);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
}
