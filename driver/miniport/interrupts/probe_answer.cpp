// The receive ring's probe requests answered ahead of the ring walk, and
// the probe response.
//
// The scan runs at the start of each pass of the interrupt's deferred
// handler, under AdapterLock, before the ring walk takes the frames: the
// answer is sent through the transmit path's TxLock and the restart of
// reception rebuilds the ring, neither of which may run at the interrupt
// service routine's device level.
#include "driver/miniport/interrupts/probe_answer.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/mac/mgmt/beacon.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/nic_start.h"
#include "driver/miniport/interrupts/interrupt_seams.h"
#include "driver/miniport/rx/rx_ring.h"
#include "driver/miniport/tx/mgmt_send.h"

namespace {

constexpr UCHAR kProbeRequestByte = 0x40;
constexpr UCHAR kRestartReceptionByte = 0xE4;
constexpr UCHAR kCommandTxEnable = 0x04;
constexpr ULONG kWholeFrameBits = kRxStatusFirstSegment | kRxStatusLastSegment;
constexpr ULONG kErrorBits = kRxStatusCrcError | kRxStatusIcvError | kRxStatusOverflow;
// Beacon interval and capability follow the 8 timestamp bytes.
constexpr ULONG kTimestampOffset = kMgmtHeaderLength;
constexpr ULONG kIntervalOffset = kTimestampOffset + 8;
constexpr ULONG kCapabilityOffset = kIntervalOffset + 2;
constexpr ULONG kFirstElement = kCapabilityOffset + 2;
constexpr ULONG kLargestElement = 2 + 255;

}  // namespace

BOOLEAN MacAnswerProbeRequest(AdapterContext* Adapter, const UCHAR* Request, ULONG Length) {
  if (!Adapter->ActingAsAp && !(Adapter->IbssLinkUp && Adapter->BeaconPhase)) return FALSE;
  if (Length < kMgmtHeaderLength) return FALSE;
  const InfoElement ssid = MacFindInfoElement(Request, Length, kEidSsid, 0);
  if (ssid.Body != nullptr && ssid.Length != 0 &&
      !MpSsidEqual(ssid.Body, ssid.Length, Adapter->CurrentSsid.Bytes, Adapter->CurrentSsid.Length)) {
    return FALSE;
  }
  auto* block = static_cast<PUCHAR>(Adapter->ProbeResponseBlock.Virtual);
  const ULONG room = Adapter->ProbeResponseBlock.Length;
  if (block == nullptr || room < kFirstElement + kLargestElement) return FALSE;

  FrameBuffer frame{block, 0};
  const UCHAR* bssid = Adapter->ActingAsAp ? Adapter->CurrentAddress : Adapter->CurrentBssid;
  MacBuildMgmtHeader(Adapter, &frame, kFcProbeResponse, Request + kMgmtAddress2, kStationAddressLength, bssid,
                     kStationAddressLength);
  NdisZeroMemory(block + 2, 2);
  NdisZeroMemory(block + kMgmtSequence, 2);
  NdisZeroMemory(block + kTimestampOffset, 8);
  MacWriteUshort(block + kIntervalOffset, Adapter->BeaconInterval);
  MacWriteUshort(block + kCapabilityOffset, MacOwnCapability(Adapter));
  frame.Length = kFirstElement;

  // No TIM, ERP or chip-maker element in a probe response.
  MacAppendOwnNetworkElements(Adapter, &frame, room);
  if (!Adapter->ActingAsAp) MacAppendIbssParameterSet(Adapter, &frame, room);
  MacAppendOwnSecurityElement(Adapter, &frame, room);
  Adapter->TxPath.PreparedFrameLength = frame.Length;
  MpSendPreparedFrame(Adapter);
  return TRUE;
}

void MacIsrScanReceiveRing(AdapterContext* Adapter) {
  if (Adapter->RxRingStart == nullptr) return;
  PLIST_ENTRY entry = Adapter->RfdRingList.Head.Flink;
  for (ULONG seen = 0; seen < Adapter->RfdRingList.Count && entry != &Adapter->RfdRingList.Head;
       ++seen, entry = entry->Flink) {
    Rfd* rfd = MpRfdOfLink(entry);
    const RxDescriptor& descriptor = Adapter->RxRingStart[rfd->DescriptorIndex];
    // The chip still owns it, or has not written it back yet.
    if ((descriptor.Status & kRxStatusOwn) != 0 || descriptor.BufferAddress == rfd->BufferPhysical.u.LowPart) {
      return;
    }
    const bool whole = (descriptor.Status & kWholeFrameBits) == kWholeFrameBits && (descriptor.Status & kErrorBits) == 0;
    if (!whole && !Adapter->RadioOff) continue;
    const ULONG length = descriptor.Status & kRxStatusLengthMask;
    const UCHAR first = rfd->BufferVirtual[0];
    if (first == kRestartReceptionByte) {
      HalWrite8(Adapter, RegCommand, kCommandTxEnable);
      MpResetReceiveRing(Adapter);
      HalWrite8(Adapter, RegCommand, kCommandRxTxEnable);
      return;
    }
    if (first == kProbeRequestByte && !Adapter->SurveyRunning && rfd->ReturnMark == 0) {
      rfd->ReturnMark = 1;
      MacAnswerProbeRequest(Adapter, rfd->BufferVirtual, length <= kRxBufferBytes ? length : kRxBufferBytes);
    }
  }
}
