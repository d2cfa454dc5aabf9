// The single entry of received management frames into the MAC: each frame
// routed by its frame-control byte (and, for authentication frames, by the
// parity of the transaction sequence number) to the station, IBSS or
// access-point handler; spectrum-management action frames by their action.
#include "driver/mac/mgmt/mgmt_dispatch.h"

#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/mgmt/mgmt_seams.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"

namespace {

constexpr ULONG kAddressMatchBits = 0x7u << kRxStatusAddressMatchShift;
constexpr ULONG kAuthSequenceOffset = 26;

// The authentication transaction sequence number, behind the IV of a
// protected frame; FALSE when the frame is too short to hold it.
BOOLEAN AuthSequence(AdapterContext* Adapter, const UCHAR* f, ULONG Length, USHORT* Sequence) {
  ULONG at = kAuthSequenceOffset;
  if (f[1] & kFcFlagProtected) at += Adapter->IvLength;
  if (at + 2 > Length) return FALSE;
  *Sequence = MacReadUshort(f + at);
  return TRUE;
}

}  // namespace

void MacReceiveMgmtFrame(AdapterContext* Adapter, Rfd* Frame, ULONG Mode) {
  if ((Frame->Completed.Status & kAddressMatchBits) == 0) return;
  if (Mode == 1 || Mode == 2) return;
  const UCHAR* f = Frame->Data;
  const ULONG length = Frame->FrameLength;
  if (f == nullptr || length < kMgmtHeaderLength) return;
  const BOOLEAN ap = Adapter->ActingAsAp != 0;
  switch (f[0] & ~kFcVersionBits) {
    case kFcAssocRequest:
      MacApAnswerAssociation(Adapter, f, length, 0);
      break;
    case kFcAssocResponse:
    case kFcReassocResponse:
      if (!ap) MacReceiveAssociationResponse(Adapter, f, length);
      break;
    case kFcReassocRequest:
      MacApAnswerReassociation(Adapter, f, length);
      break;
    case kFcProbeResponse:
      if (!ap) MacUpdateScanList(Adapter, f, length, Frame);
      break;
    case kFcBeacon:
      if (!ap) MacDispatchBeacon(Adapter, f, length, MpReceiveTsf(Frame->Completed), Frame);
      break;
    case kFcDisassociation:
      MacReceiveDisassociation(Adapter, f, length);
      break;
    case kFcAuthentication: {
      USHORT sequence = 0;
      if (!AuthSequence(Adapter, f, length, &sequence)) break;
      if ((sequence & 1) == 0) {
        MacReceiveAuthentication(Adapter, f, length);
      } else if (ap) {
        MacApAnswerAuthentication(Adapter, f, length);
      }
      break;
    }
    case kFcDeauthentication:
      MacReceiveDeauthentication(Adapter, f, length);
      break;
    case kFcAction:
      MacReceiveActionFrame(Adapter, f, length, Frame);
      break;
    default:
      break;  // probe requests are answered in the interrupt service routine
  }
}

BOOLEAN MacReceiveActionFrame(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record) {
  if (Adapter->ActingAsAp || !Adapter->SpectrumManagement) return TRUE;
  if (Length < kMgmtHeaderLength + 2) return TRUE;
  if (!MpEqualMemory(Frame + kMgmtAddress2, Adapter->CurrentBssid, kMacAddressLength)) return TRUE;
  if (Frame[kMgmtHeaderLength] != kSpectrumCategory) return TRUE;
  switch (Frame[kMgmtHeaderLength + 1]) {
    case kActionMeasurementRequest:
      MacReceiveMeasurementRequest(Adapter, Frame, Length);
      break;
    case kActionTpcRequest:
      MacAnswerTpcRequest(Adapter, Frame, Length, Record);
      break;
    case kActionChannelSwitch:
      MacReceiveChannelSwitch(Adapter, Frame, Length);
      break;
    default:
      break;
  }
  return TRUE;
}
