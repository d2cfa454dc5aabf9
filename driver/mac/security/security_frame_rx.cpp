// Per-frame security of the receive side: the key of a received frame, the
// software decryption of TKIP, CCMP, WEP-with-Michael and CKIP frames, the
// Michael and CKIP MIC checks of a reassembled MSDU (the Michael MIC may
// straddle the last two fragments) and the replay check of the TSC or PN
// per key and priority (of the CKIP MIC sequence number per key).
#include "driver/mac/security/security_frame.h"

#include "driver/mac/crypto/crypto_bytes.h"
#include "driver/mac/crypto/crypto_ccmp.h"
#include "driver/mac/crypto/crypto_ckip.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/crypto/crypto_michael.h"
#include "driver/mac/crypto/crypto_tkip.h"
#include "driver/mac/crypto/crypto_wep.h"
#include "driver/mac/security/security_countermeasures.h"
#include "driver/mac/security/security_element.h"
#include "driver/mac/security/security_frame_keys.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_chain.h"

namespace {

using security_frame::IsGroup;
using security_frame::KeyBytes;
using security_frame::KeySet;
using security_frame::WepDefaultKey;

constexpr ULONG kNoKey = 0xFFFFFFFF;
constexpr UINT kHeaderBytes = 24;
constexpr UCHAR kCkipBothDs = 0x03;  // ToDS and FromDS: a 30-byte header
constexpr UCHAR kFlagToDs = 0x01;
constexpr UCHAR kFlagFromDs = 0x02;
constexpr UCHAR kQosDataBit = 0x80;  // subtype bit of the data frames with QoS control
constexpr UINT kNoQosPriority = 16;
constexpr UINT kQosControlBytes = 2;

ULONG KeyIdOf(const UCHAR* Frame) { return Frame[kHeaderBytes + 3] >> 6; }

// The MAC header of a CKIP frame: 30 bytes with both DS bits, else 24.
ULONG CkipHeaderBytes(const UCHAR* Frame) {
  return (Frame[1] & kCkipBothDs) == kCkipBothDs ? kHeaderBytes + 6 : kHeaderBytes;
}

bool IsQosData(const UCHAR* Frame) { return ((Frame[0] >> 2) & 0x03) == 2 && (Frame[0] & kQosDataBit) != 0; }

// The IV of a data frame: behind the QoS control field of a QoS data frame.
const UCHAR* IvOf(const UCHAR* Frame) { return Frame + kHeaderBytes + (IsQosData(Frame) ? kQosControlBytes : 0); }

// The frame's TSC (TKIP) or PN (CCMP); FALSE for the other ciphers.
bool CounterOf(const AdapterContext* Adapter, const UCHAR* Frame, ULONGLONG* Counter) {
  const UCHAR* iv = IvOf(Frame);
  switch (SecGetRxCipher(Adapter, Frame)) {
    case CipherTkip:
      *Counter = ULONGLONG{SecTkipIv32(iv)} << 16 | SecTkipIv16(iv);
      return true;
    case CipherCcmp:
      *Counter = SecCcmpReadPn(iv);
      return true;
    default:
      return false;
  }
}

UINT PriorityOf(const UCHAR* Frame) { return IsQosData(Frame) ? (Frame[kHeaderBytes] & 0x0F) : kNoQosPriority; }

// The key id of the replay counters: the IV's.
ULONG ReplayKeyId(const UCHAR* Frame) { return IvOf(Frame)[3] >> 6; }

// The MSDU body of a reassembled frame as pieces: the head's own bytes
// after Skip, then each appended fragment's own bytes.
struct BodyWalk {
  struct Piece {
    Rfd* Owner;
    PUCHAR Data;
    ULONG Length;
  };
  static constexpr ULONG kMaxPieces = 16;
  Piece Pieces[kMaxPieces];
  ULONG Count = 0;
  ULONG Total = 0;
};

bool WalkBody(Rfd* Frame, ULONG Skip, BodyWalk* Walk) {
  const ULONG own = MpRfdOwnLength(Frame);
  if (own < Skip) return false;
  Walk->Pieces[Walk->Count++] = {Frame, Frame->Data + Skip, own - Skip};
  Walk->Total = own - Skip;
  for (Rfd* r = Frame->ChainNext; r != nullptr; r = r->ChainNext) {
    if (Walk->Count == BodyWalk::kMaxPieces) return false;
    const ULONG length = MpRfdOwnLength(r);
    Walk->Pieces[Walk->Count++] = {r, r->Data, length};
    Walk->Total += length;
  }
  return true;
}

// Michael over the walk's body but its last 8 bytes, which are copied to
// Received (they may be split between two pieces).
void MichaelOverBody(MichaelState* State, const BodyWalk& Walk, UCHAR* Received) {
  const ULONG covered = Walk.Total - kMichaelMicLength;
  ULONG start = 0;  // of the current piece in the body
  for (ULONG i = 0; i < Walk.Count; ++i) {
    const BodyWalk::Piece& p = Walk.Pieces[i];
    const ULONG inMic = start < covered ? (covered - start < p.Length ? covered - start : p.Length) : 0;
    SecMichaelAppend(State, p.Data, inMic);
    for (ULONG j = inMic; j < p.Length; ++j) Received[start + j - covered] = p.Data[j];
    start += p.Length;
  }
}

// Takes the MIC's 8 bytes off the end of the chain.
void TrimMic(Rfd* Frame, BodyWalk* Walk) {
  ULONG left = kMichaelMicLength;
  for (ULONG i = Walk->Count; i-- > 0 && left > 0;) {
    BodyWalk::Piece& p = Walk->Pieces[i];
    const ULONG take = p.Length < left ? p.Length : left;
    left -= take;
    Rfd* owner = p.Owner;
    const ULONG own = MpRfdOwnLength(owner) - take;
    NdisAdjustBufferLength(owner->Buffer, own);
    owner->DataLength = static_cast<USHORT>(own);
  }
  Frame->FrameLength -= kMichaelMicLength;
  NdisRecalculatePacketCounts(Frame->Packet);
}

}  // namespace

ULONG SecSelectRxKeyIndex(AdapterContext* Adapter, const UCHAR* Address1, ULONG KeyId) {
  ULONG index = kNoKey;
  bool group = false;
  if (Adapter->LinkUp) {
    if (IsGroup(Address1)) {
      index = KeyId & 3;
      group = true;
    } else if (KeySet(Adapter, 0)) {
      index = Adapter->PairwiseKeyIndex;
    }
  } else if (Adapter->IbssLinkUp) {
    if (!IsGroup(Address1) && KeySet(Adapter, 0)) {
      index = Adapter->PairwiseKeyIndex;
    } else {
      index = Adapter->GroupKeyIndex;
      group = true;
    }
  }
  if (group && !KeySet(Adapter, index)) return kNoKey;
  return index < kKeyRecordCount ? index : kNoKey;
}

BOOLEAN SecSoftwareDecrypt(AdapterContext* Adapter, ULONG Cipher, const UCHAR* Frame, ULONG Length,
                           UCHAR* Out) {
  const ULONG ivLength = Cipher == CipherTkip || Cipher == CipherCcmp ? 8 : kWepIvHeaderLength;
  if (Length < kHeaderBytes + ivLength) return FALSE;
  NdisMoveMemory(Out, Frame, kHeaderBytes + ivLength);
  switch (Cipher) {
    case CipherTkip: {
      const ULONG index = SecSelectRxKeyIndex(Adapter, Frame + 4, KeyIdOf(Frame));
      if (index == kNoKey) return FALSE;
      return SecTkipDecryptMpdu(KeyBytes(Adapter, index), Frame, kHeaderBytes, Length,
                                Out + kHeaderBytes + ivLength)
                 ? TRUE
                 : FALSE;
    }
    case CipherCcmp: {
      const ULONG index = SecSelectRxKeyIndex(Adapter, Frame + 4, KeyIdOf(Frame));
      if (index == kNoKey || Length < kHeaderBytes + ivLength + kCcmpMicLength) return FALSE;
      if (!SecCcmpDecrypt(&Adapter->AesSchedules[index], Frame, kHeaderBytes, Length,
                          Out + kHeaderBytes + ivLength))
        return FALSE;
      NdisMoveMemory(Out + Length - kCcmpMicLength, Frame + Length - kCcmpMicLength, kCcmpMicLength);
      return TRUE;
    }
    case CipherWepCkip: {
      // The CKIP key permutation: the RC4 key of each frame from the CKIP
      // form (16 bytes) of the key of its key id, its DS bits and its IV.
      const ULONG header = CkipHeaderBytes(Frame);
      if (Length < header + kCkipIvHeaderLength) return FALSE;
      const ULONG index = Frame[header + 3] >> 6;
      if (Adapter->KeyRecords[index].Length < kCkipKeyLength) return FALSE;
      NdisMoveMemory(Out, Frame, Length);
      return SecCkipDecrypt(KeyBytes(Adapter, index), Out, Length) ? TRUE : FALSE;
    }
    case CipherWepMichael: {
      ULONG keyLength = 0;
      const UCHAR* key = WepDefaultKey(Adapter, KeyIdOf(Frame), &keyLength);
      if (key == nullptr) return FALSE;
      return SecWepDecryptMpdu(key, keyLength, Frame, kHeaderBytes, Length, Out + kHeaderBytes + ivLength)
                 ? TRUE
                 : FALSE;
    }
    default:
      return FALSE;
  }
}

BOOLEAN SecVerifyStaticMichael(AdapterContext* Adapter, Rfd* Frame) {
  BodyWalk walk;
  if (!WalkBody(Frame, kHeaderBytes + kWepIvHeaderLength, &walk) || walk.Total < kMichaelMicLength) {
    return FALSE;
  }
  MichaelState michael;
  UCHAR received[kMichaelMicLength];
  UCHAR computed[kMichaelMicLength];
  SecMichaelSetKey(&michael, Adapter->AdapterKeys.MichaelKey);
  MichaelOverBody(&michael, walk, received);
  SecMichaelFinish(&michael, computed);
  if (!SecBytesEqualConstantTime(received, computed, kMichaelMicLength)) return FALSE;
  TrimMic(Frame, &walk);
  return TRUE;
}

BOOLEAN SecVerifyTkipMichael(AdapterContext* Adapter, Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  const ULONG index = SecSelectRxKeyIndex(Adapter, f + 4, KeyIdOf(f));
  if (index == kNoKey) return FALSE;
  BodyWalk walk;
  if (!WalkBody(Frame, kHeaderBytes + kTkipIvHeaderLength, &walk) || walk.Total < kMichaelMicLength) {
    return FALSE;
  }
  // DA and SA of the MSDU: a station's frame to an access point (ToDS)
  // names its destination in address 3, an access point's (FromDS) its
  // source there.
  const UCHAR* destination = (f[1] & kFlagToDs) != 0 ? f + 16 : f + 4;
  const UCHAR* source = (f[1] & kFlagFromDs) != 0 ? f + 16 : f + 10;
  const UINT tid = PriorityOf(f);
  const UCHAR priority[4] = {static_cast<UCHAR>(tid == kNoQosPriority ? 0 : tid), 0, 0, 0};
  MichaelState michael;
  UCHAR received[kMichaelMicLength];
  UCHAR computed[kMichaelMicLength];
  SecMichaelSetKey(&michael, KeyBytes(Adapter, index) + 16);
  SecMichaelAppend(&michael, destination, 6);
  SecMichaelAppend(&michael, source, 6);
  SecMichaelAppend(&michael, priority, sizeof priority);
  MichaelOverBody(&michael, walk, received);
  SecMichaelFinish(&michael, computed);
  if (SecBytesEqualConstantTime(received, computed, kMichaelMicLength)) {
    TrimMic(Frame, &walk);
    return TRUE;
  }
  // A replayed frame is dropped as a replay: only a fresh one counts as a
  // MIC failure (a replay must not start the countermeasures).
  if (!SecRxCounterFresh(Adapter, f)) {
    Adapter->RxReplaysDropped += 1;
    return FALSE;
  }
  Adapter->RxMicFailures += 1;
  SecReportMicFailure(Adapter, IsGroup(f + 4) ? kMicFailureGroup : kMicFailurePairwise);
  return FALSE;
}

BOOLEAN SecRxCounterFresh(AdapterContext* Adapter, const UCHAR* Frame) {
  ULONGLONG counter = 0;
  if (!CounterOf(Adapter, Frame, &counter)) return TRUE;
  const ULONG key = ReplayKeyId(Frame);
  const UINT priority = PriorityOf(Frame);
  return !Adapter->RxReplaySeen[key][priority] || counter > Adapter->RxReplayCounter[key][priority];
}

BOOLEAN SecRxCounterAccept(AdapterContext* Adapter, const UCHAR* Frame) {
  ULONGLONG counter = 0;
  if (!CounterOf(Adapter, Frame, &counter)) return TRUE;
  if (!SecRxCounterFresh(Adapter, Frame)) {
    Adapter->RxReplaysDropped += 1;
    return FALSE;
  }
  const ULONG key = ReplayKeyId(Frame);
  const UINT priority = PriorityOf(Frame);
  Adapter->RxReplayCounter[key][priority] = counter;
  Adapter->RxReplaySeen[key][priority] = 1;
  return TRUE;
}

void SecSeedRxCounters(AdapterContext* Adapter, ULONG KeyIndex, ULONGLONG Counter) {
  if (KeyIndex >= kKeyRecordCount) return;
  for (UINT priority = 0; priority < kRxReplayPriorities; ++priority) {
    Adapter->RxReplayCounter[KeyIndex][priority] = Counter & 0xFFFFFFFFFFFFULL;
    Adapter->RxReplaySeen[KeyIndex][priority] = 1;
  }
}

void SecResetRxCounters(AdapterContext* Adapter, ULONG KeyIndex) {
  if (KeyIndex >= kKeyRecordCount) return;
  NdisZeroMemory(Adapter->RxReplayCounter[KeyIndex], sizeof Adapter->RxReplayCounter[KeyIndex]);
  NdisZeroMemory(Adapter->RxReplaySeen[KeyIndex], sizeof Adapter->RxReplaySeen[KeyIndex]);
}

// The CKIP MIC of a reassembled code-5 MSDU: the fragments copied into one
// flat frame (header, IV, body from the CKIP SNAP header), the CMIC under
// the key of the IV's key id compared with the MIC field. The MIC sequence
// number behind it must be above the last one accepted under that key:
// the same frame again is a replay, dropped and counted as one (also when
// its MIC is wrong); a fresh frame with a wrong MIC counts as a MIC
// failure. Always TRUE while the MIC is switched off.
BOOLEAN SecVerifyCkipMic(AdapterContext* Adapter, Rfd* Frame) {
  if (!Adapter->CkipMicOn) return TRUE;
  BodyWalk walk;
  if (!WalkBody(Frame, 0, &walk) || walk.Total > sizeof Adapter->CkipMicScratch) return FALSE;
  UCHAR* flat = Adapter->CkipMicScratch;
  ULONG at = 0;
  for (ULONG i = 0; i < walk.Count; ++i) {
    if (walk.Pieces[i].Length != 0) NdisMoveMemory(flat + at, walk.Pieces[i].Data, walk.Pieces[i].Length);
    at += walk.Pieces[i].Length;
  }
  const ULONG header = at >= 2 ? CkipHeaderBytes(flat) : kHeaderBytes;
  const ULONG body = header + kCkipIvHeaderLength;
  if (at < body + kCkipMicHeaderLength) return FALSE;
  const ULONG index = flat[header + 3] >> 6;
  if (Adapter->KeyRecords[index].Length < kCkipKeyLength) return FALSE;
  AesContext aes;
  if (!SecAesExpandKey(KeyBytes(Adapter, index), 128, &aes)) return FALSE;
  const bool ok = SecCkipVerifyMic(&aes, flat, at);
  NdisZeroMemory(&aes, sizeof aes);
  const ULONGLONG sequence = SecLoadBe32(flat + body + kCkipSnapLength + kCkipMicLength);
  const bool fresh = !Adapter->RxReplaySeen[index][kNoQosPriority] ||
                     sequence > Adapter->RxReplayCounter[index][kNoQosPriority];
  if (!fresh) {
    Adapter->RxReplaysDropped += 1;
    return FALSE;
  }
  if (!ok) {
    Adapter->RxMicFailures += 1;
    return FALSE;
  }
  Adapter->RxReplayCounter[index][kNoQosPriority] = sequence;
  Adapter->RxReplaySeen[index][kNoQosPriority] = 1;
  return TRUE;
}
