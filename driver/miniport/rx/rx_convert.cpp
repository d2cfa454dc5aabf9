// The pipeline's last stage: an accepted 802.11 data frame (or a
// reassembled chain) becomes the 802.3 frame the protocol gets. The MIC is
// checked where the cipher needs it; the 802.11 header, the IV and (for
// RFC 1042 and bridge-tunnel frames) the LLC/SNAP header go; the Ethernet
// header is written in place. Frames of the 00-40-96 SNAP protocol teach
// the access point's IPv4 address or are answered.
#include "driver/mac/crypto/key_table.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/frame_buffers.h"
#include "driver/miniport/rx/rx_chain.h"
#include "driver/miniport/rx/rx_counters.h"
#include "driver/miniport/rx/rx_frame.h"
#include "driver/miniport/rx/rx_pipeline.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

// The one OUI and EtherType whose SNAP header is kept (IPX under RFC 1042).
constexpr UCHAR kBridgeTunnelException[5] = {0x00, 0x00, 0x00, 0x81, 0x37};

constexpr ULONG kCiscoReplyLength = 49;

BOOLEAN ReleaseResult(AdapterContext* Adapter, Rfd* Result) {
  Adapter->RxPipelineResult = nullptr;
  MpReleaseRfdChain(Adapter, Result);
  return FALSE;
}

// The bytes the head's own buffer shows from offset 0 of the frame.
ULONG HeadBytes(const Rfd* Frame) { return MpRfdOwnLength(Frame); }

void BuildCiscoReply(AdapterContext* Adapter, UCHAR* r, bool protectedRequest) {
  NdisZeroMemory(r, kCiscoReplyLength);
  r[0] = 0x08;
  r[1] = 0x01;  // ToDS
  if (protectedRequest) r[1] |= kFlagProtected;
  r[2] = 0x75;
  r[3] = 0x00;
  NdisMoveMemory(r + 4, Adapter->CurrentBssid, kMacAddressLength);
  NdisMoveMemory(r + 10, Adapter->CurrentAddress, kMacAddressLength);
  NdisMoveMemory(r + 16, Adapter->CurrentBssid, kMacAddressLength);
  const UCHAR snap[] = {0xAA, 0xAA, 0x03, 0x00, 0x40, 0x96, 0x00, 0x00, 0x00, 0x11, 0x40, 0x01};
  NdisMoveMemory(r + 24, snap, sizeof snap);
  NdisMoveMemory(r + 36, Adapter->CurrentBssid, kMacAddressLength);
  NdisMoveMemory(r + 42, Adapter->CurrentAddress, kMacAddressLength);
  r[48] = 0x01;
}

}  // namespace

BOOLEAN MpEqualMemoryReverse(const UCHAR* A, const UCHAR* B, LONG Length) {
  if (Length <= 0) return FALSE;
  for (LONG i = Length - 1; i >= 0; --i) {
    if (A[i] != B[i]) return FALSE;
  }
  return TRUE;
}

void MpHandleCiscoSnapFrame(AdapterContext* Adapter, Rfd* Frame, ULONG IvLength) {
  const UCHAR* f = Frame->Data + IvLength;
  const ULONG length = HeadBytes(Frame) > IvLength ? HeadBytes(Frame) - IvLength : 0;
  if (length < 48) return;  // not even the message's addresses
  if ((f[35] & 0x80) == 0) {
    if (!MpAddressEqual(f + 42, Adapter->CurrentBssid)) return;
    CoalesceBuffer* reply = MacAllocMgmtFrame(Adapter);
    if (reply == nullptr || reply->Virtual == nullptr || reply->Size < kCiscoReplyLength) return;
    BuildCiscoReply(Adapter, reply->Virtual, Dot11Flag(Frame->Data, kFlagProtected));
    reply->View.Data = reply->Virtual;
    reply->View.Length = kCiscoReplyLength;
    MpSendManagementFrame(Adapter, reply);
    return;
  }
  if (length < 74) return;
  if (MpAddressEqual(f + 36, Adapter->CurrentAddress) && MpAddressEqual(f + 42, Adapter->CurrentBssid)) {
    NdisMoveMemory(Adapter->ApIpAddress, f + 70, 4);
    Adapter->ApIpKnown = 1;
  }
}

BOOLEAN MpConvertToEthernet(AdapterContext* Adapter, Rfd* Handed) {
  Rfd* frame = Adapter->RxPipelineResult;
  if (frame == nullptr) return FALSE;
  UCHAR* f = frame->Data;
  const ULONG p = Dot11Flag(f, kFlagProtected) ? 1 : 0;
  const ULONG cipher = SecGetRxCipher(Adapter, f);

  // TKIP's Michael MIC and the CKIP MIC are checked whatever the cipher
  // state says: neither is the key table's.
  if (p != 0 && (Adapter->SwIntegrity != 0 || cipher == kRxCipherTkip || cipher == kRxCipherCkip)) {
    BOOLEAN ok = TRUE;
    if (cipher == kRxCipherWepMichael) ok = SecVerifyStaticMichael(Adapter, frame);
    if (cipher == kRxCipherTkip) ok = SecVerifyTkipMichael(Adapter, frame);
    if (cipher == kRxCipherCkip) ok = SecVerifyCkipMic(Adapter, frame);
    if (!ok) return ReleaseResult(Adapter, frame);
  }
  // A TSC or PN not above the last one accepted under the key: a replay.
  if (p != 0 && Dot11IsData(f) && !SecRxCounterAccept(Adapter, f)) return ReleaseResult(Adapter, frame);
  if (!Dot11IsData(f)) return ReleaseResult(Adapter, frame);
  if (frame->FrameLength <= kDot11HeaderLength + 4 * p) return ReleaseResult(Adapter, frame);

  ULONG h = 10, v = 0, lengthCut = 0;
  switch (cipher) {
    case kRxCipherWep:
    case kRxCipherWepMichael:
      h = 10 + 4 * p;
      v = 4 * p;
      lengthCut = 4 * p;
      break;
    case kRxCipherTkip:
    case kRxCipherCcmp:
      h = 10 + p * Adapter->IvLength;
      v = 8 * p;
      lengthCut = p * Adapter->IvLength;
      break;
    case kRxCipherCkip:
      // The CKIP MIC header (SNAP header, MIC, sequence number) stands
      // where the LLC/SNAP header's first 6 bytes would: 10 more bytes
      // before the EtherType. Without the MIC the body is a plain WEP
      // body and its offsets are WEP's.
      h = 10 + (Adapter->CkipMicOn ? 14 : 4) * p;
      v = 4 * p;
      lengthCut = (Adapter->CkipMicOn ? 14 : 4) * p;
      break;
    default:
      break;
  }

  // The head's own buffer holds the 802.11 header, the IV and the SNAP
  // header when they are in the frame at all.
  const ULONG own = HeadBytes(frame);
  bool strip = false;
  if (own >= kDot11HeaderLength + v + kLlcSnapLength && f[24 + v] == 0xAA && f[25 + v] == 0xAA &&
      f[26 + v] == 0x03) {
    // (The CKIP MIC header has the same OUI but is no such message.)
    const bool ckipMicHeader = cipher == kRxCipherCkip && p != 0 && Adapter->CkipMicOn;
    if (f[28 + v] == 0x40 && f[29 + v] == 0x96 && !ckipMicHeader) MpHandleCiscoSnapFrame(Adapter, frame, v);
    if (cipher == kRxCipherNone && own >= 34 + v && f[30 + v] == 0x88 && f[31 + v] == 0x8E &&
        f[32 + v] == 0x01 && f[33 + v] == 0x03 &&
        MpAddressEqual(Dot11Address2(f), Adapter->CurrentBssid)) {
      // An EAPOL-Key frame from the access point while no cipher is active:
      // the coming handshake starts from an empty key table.
      for (KeyRecord& key : Adapter->KeyRecords) key.Length = 0;
      SecCamClearAll(Adapter);
    }
    strip = !MpEqualMemoryReverse(f + 27 + v, kBridgeTunnelException, sizeof kBridgeTunnelException);
    if (strip) h += kLlcSnapLength;
  }
  if (own < h + kEthernetHeaderLength) {
    return ReleaseResult(Adapter, frame);
  }

  UCHAR destination[kMacAddressLength], source[kMacAddressLength];
  NdisMoveMemory(destination, Dot11Flag(f, kFlagToDs) ? Dot11Address3(f) : Dot11Address1(f), kMacAddressLength);
  NdisMoveMemory(source, Dot11Flag(f, kFlagFromDs) ? Dot11Address3(f) : Dot11Address2(f), kMacAddressLength);
  NdisMoveMemory(f + h, destination, kMacAddressLength);
  NdisMoveMemory(f + h + 6, source, kMacAddressLength);
  if (!strip) {
    const ULONG payload = frame->FrameLength - kDot11HeaderLength - lengthCut;
    f[h + 12] = static_cast<UCHAR>(payload >> 8);
    f[h + 13] = static_cast<UCHAR>(payload);
  }
  if (!MpTrimRfdFront(Adapter, frame, h, FALSE)) return ReleaseResult(Adapter, frame);
  MpCountRxFrame(Adapter, destination, frame->FrameLength);
  return TRUE;
}
