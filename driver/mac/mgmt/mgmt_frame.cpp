// Management header, element append and search, and the SSID, address and
// rate predicates every builder and parser of the MAC uses.
#include "driver/mac/mgmt/mgmt_frame.h"

#include "driver/hal/rate/rate_state.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_seams.h"
#include "driver/miniport/tx/mgmt_send.h"

namespace {

// Indexed by vendor kind, so the rows must stay in the order of the kind constants.
constexpr UCHAR kVendorPatterns[kVendorKinds][kVendorPatternLength] = {
    {0, 0, 0, 0},
    {0x00, 0x50, 0xF2, 0x01},
    {0x00, 0x50, 0xF2, 0x02},
    {0x02, 0x7A, 0x5C, 0x01},
    {0x02, 0x7A, 0x5C, 0x02},
    {0x00, 0x50, 0xF2, 0x04},
};

// kVendorAny accepts every body, even an empty one. The other kinds need a full pattern's worth of
// bytes, which keeps the compare inside a short body.
BOOLEAN KindMatches(const UCHAR* Body, ULONG Length, ULONG Kind) {
  if (Kind == kVendorAny) return TRUE;
  if (Kind >= kVendorKinds || Length < kVendorPatternLength) return FALSE;
  for (ULONG i = 0; i < kVendorPatternLength; ++i) {
    if (Body[i] != kVendorPatterns[Kind][i]) return FALSE;
  }
  return TRUE;
}

}  // namespace

// Null when no buffer is to be had. The View is reset to the start of the buffer with length 0,
// ready for MacBuildMgmtHeader.
MgmtFrameBuffer* MacAllocMgmtFrame(AdapterContext* Adapter) {
  MgmtFrameBuffer* buffer = MpTakeFrameBuffer(Adapter);
  if (buffer == nullptr) return nullptr;
  buffer->View.Data = buffer->Virtual;
  buffer->View.Length = 0;
  return buffer;
}

// Restarts the frame: Length becomes the header length whatever it was. Duration and sequence
// control are not written, so the caller must set them. The two unnamed lengths are ignored, as
// six bytes are copied per address, and a null address is sent as zeros.
void MacBuildMgmtHeader(AdapterContext* Adapter, FrameBuffer* Frame, UCHAR TypeSubtype,
                        const UCHAR* Destination, ULONG, const UCHAR* Bssid, ULONG) {
  UCHAR* f = Frame->Data;
  f[0] = TypeSubtype;
  f[1] = 0;
  if (Destination != nullptr) {
    NdisMoveMemory(f + kMgmtAddress1, Destination, kMacAddressLength);
  } else {
    NdisZeroMemory(f + kMgmtAddress1, kMacAddressLength);
  }
  NdisMoveMemory(f + kMgmtAddress2, Adapter->CurrentAddress, kMacAddressLength);
  if (Bssid != nullptr) {
    NdisMoveMemory(f + kMgmtAddress3, Bssid, kMacAddressLength);
  } else {
    NdisZeroMemory(f + kMgmtAddress3, kMacAddressLength);
  }
  Frame->Length = kMgmtHeaderLength;
}

// Checks no room; MacAppendElementWithin does that for callers with a bounded buffer. BodyLength
// must not exceed 255, since the element has a single length byte. A null Body reserves zeroed
// bytes.
ULONG MacAppendInfoElement(AdapterContext*, FrameBuffer* Frame, UCHAR Id, const UCHAR* Body,
                           ULONG BodyLength) {
  UCHAR* at = Frame->Data + Frame->Length;
  at[0] = Id;
  at[1] = static_cast<UCHAR>(BodyLength);
  if (Body != nullptr) {
    if (BodyLength != 0) NdisMoveMemory(at + 2, Body, BodyLength);
  } else {
    NdisZeroMemory(at + 2, BodyLength);
  }
  Frame->Length = static_cast<USHORT>(Frame->Length + BodyLength + 2);
  return BodyLength + 2;
}

// Gives the position of the first element, which depends on the fixed fields of the frame type: 24
// + 12 = 36 for a beacon, 24 + 4 = 28 for an association request. The offset may lie beyond a
// short frame, so callers must compare it with the length.
BOOLEAN MacElementsOffset(const UCHAR* Frame, ULONG FrameLength, ULONG* Offset) {
  if (FrameLength == 0) return FALSE;
  ULONG fixed = 0;
  switch (Frame[0] & ~kFcVersionBits) {
    case kFcAssocRequest: fixed = 4; break;
    case kFcReassocRequest: fixed = 10; break;
    case kFcAssocResponse:
    case kFcReassocResponse:
    case kFcAuthentication: fixed = 6; break;
    case kFcProbeRequest: fixed = 0; break;
    case kFcBeacon:
    case kFcProbeResponse: fixed = 12; break;
    case kFcAction:
      // Category and action are bytes 24 and 25, so at least 26 bytes are needed before either is
      // read.
      if (FrameLength <= kMgmtHeaderLength + 1 || Frame[kMgmtHeaderLength] != kSpectrumCategory) {
        return FALSE;
      }
      // A channel switch has its elements right behind category and action; the other actions
      // carry a dialog token in between.
      fixed = Frame[kMgmtHeaderLength + 1] == kActionChannelSwitch ? 2 : 3;
      break;
    default: return FALSE;
  }
  *Offset = kMgmtHeaderLength + fixed;
  return TRUE;
}

// Returns the first match as a pointer into the frame, valid as long as the frame is. A null Body
// means absent, while a zero Length with a Body means present but empty.
InfoElement MacFindInfoElement(const UCHAR* Frame, ULONG FrameLength, UCHAR Id, ULONG VendorKind) {
  ULONG at = 0;
  if (!MacElementsOffset(Frame, FrameLength, &at)) return {nullptr, 0};
  while (at < FrameLength) {
    // The length byte and the whole body must lie inside the frame.
    if (at + 2 > FrameLength) break;
    const ULONG length = Frame[at + 1];
    if (at + 2 + length > FrameLength) break;
    if (Frame[at] == Id && KindMatches(Frame + at + 2, length, VendorKind)) {
      return {Frame + at + 2, length};
    }
    // Moves on by at least two bytes, so the loop ends even on empty elements. An element at 36
    // with a 5-byte body puts the next at 43.
    at += length + 2;
  }
  return {nullptr, 0};
}

void MacTraceElement(const UCHAR*, ULONG) {}

BOOLEAN MacIsWildcardSsid(const UCHAR* Ssid, ULONG Length) {
  if (Length == 0) return TRUE;
  if (Length != 3) return FALSE;
  // Setting bit 0x20 folds upper case to lower, so ANY and any both match.
  return (Ssid[0] | 0x20) == 'a' && (Ssid[1] | 0x20) == 'n' && (Ssid[2] | 0x20) == 'y';
}

BOOLEAN MacIsSsidUnprintable(const UCHAR* Ssid, ULONG Length) {
  for (ULONG i = 0; i < Length; ++i) {
    if (Ssid[i] < 32 || Ssid[i] > 126) return TRUE;
  }
  return FALSE;
}

// Looks at the first byte alone, and an empty SSID is not hidden here. MacIsHiddenSsidFrame
// differs: it counts a missing or empty SSID as hidden and wants every byte to be zero.
BOOLEAN MacIsHiddenSsid(const UCHAR* Ssid, ULONG Length) {
  if (Length == 1 && Ssid[0] == ' ') return TRUE;
  return Length != 0 && Ssid[0] == 0;
}

BOOLEAN MacIsHiddenSsidFrame(const UCHAR* Frame, ULONG FrameLength) {
  const InfoElement ssid = MacFindInfoElement(Frame, FrameLength, kEidSsid, kVendorAny);
  if (ssid.Body == nullptr || ssid.Length == 0) return TRUE;
  if (ssid.Length == 1 && ssid.Body[0] == ' ') return TRUE;
  return MacIsAllZero(ssid.Body, ssid.Length);
}

BOOLEAN MacIsAllZero(const UCHAR* Bytes, ULONG Length) {
  for (ULONG i = 0; i < Length; ++i) {
    if (Bytes[i] != 0) return FALSE;
  }
  return TRUE;
}

BOOLEAN MpSsidEqual(const UCHAR* A, ULONG LengthA, const UCHAR* B, ULONG LengthB) {
  // Two empty values are not equal, so an unset SSID or address matches nothing.
  if (LengthA == 0 || LengthA != LengthB) return FALSE;
  return MpEqualMemory(A, B, LengthA);
}

// Returns the channel number itself, not its place in the list, or -1 when it is not listed.
LONG MacFindScanChannel(AdapterContext* Adapter, UCHAR Channel) {
  for (ULONG i = 0; i < Adapter->ScanChannelCount; ++i) {
    if (Adapter->ScanChannelList[i] == Channel) return Channel;
  }
  return -1;
}

// Out needs room for RateCount bytes, as every rate may be basic. The copied rates keep their
// basic flag.
void MacExtractBasicRates(UCHAR* Out, USHORT* Count, const UCHAR* Rates, ULONG RateCount) {
  USHORT n = 0;
  for (ULONG i = 0; i < RateCount; ++i) {
    if (Rates[i] & kRateBasicFlag) Out[n++] = Rates[i];
  }
  *Count = n;
}

// One above the hardware index; MacLoadBeaconDescriptor takes the one off again, so the two must
// change together.
UCHAR MacGetTxRateCode(UCHAR Rate) { return static_cast<UCHAR>(HalRateToHwIndex(Rate) + 1); }
