// Per-frame security of the transmit side: the key of a frame, the IV of
// the fragments the chip encrypts, and the protected path of a data packet
// (the MSDU copied, the TKIP Michael MIC appended, the fragments laid out
// and, where the driver encrypts, encrypted one by one), and the protected
// management frame (frame 3 of a shared-key authentication).
#include "driver/mac/security/security_frame.h"

#include "driver/mac/crypto/crypto_ccmp.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/crypto/crypto_ckip.h"
#include "driver/mac/crypto/crypto_michael.h"
#include "driver/mac/crypto/crypto_tkip.h"
#include "driver/mac/crypto/crypto_wep.h"
#include "driver/mac/security/security_frame_keys.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/tx_path.h"

namespace {

using security_frame::IsGroup;
using security_frame::KeyBytes;
using security_frame::KeySet;
using security_frame::WepDefaultKey;

constexpr UINT kHeaderBytes = 24;
constexpr UCHAR kFlagToDs = 0x01;
constexpr UCHAR kFlagMoreFragments = 0x04;
constexpr UINT kMaxWepIv = 0xFFFFFF;
constexpr ULONG kNoKey = 2;
// The EAPOL-Key frame the supplicant sends as its MIC-failure report: the
// high byte of the key information with Request, Error and MIC (Secure
// optional), after the LLC/SNAP header, EtherType and the EAPOL header.
constexpr UINT kEtherTypeOffset = 6;
constexpr UINT kKeyInfoHighOffset = 13;
constexpr UCHAR kReportKeyInfo = 0x0D;
constexpr UCHAR kReportKeyInfoSecure = 0x0F;

// Code 5 without CKIP: the 40-bit key of Index when it has 5 bytes, else
// the 104-bit one when it has 13; null otherwise (no key).
const UCHAR* CkipWepKey(const AdapterContext* Adapter, ULONG Index, ULONG* Length) {
  const TextHolder* keys40[] = {&Adapter->DefaultKey0, &Adapter->DefaultKey1, &Adapter->DefaultKey2,
                                &Adapter->DefaultKey3};
  const TextHolder* keys104[] = {&Adapter->DefaultKeyW0, &Adapter->DefaultKeyW1, &Adapter->DefaultKeyW2,
                                 &Adapter->DefaultKeyW3};
  if (keys40[Index & 3]->Length == 5) {
    *Length = 5;
    return keys40[Index & 3]->Buffer;
  }
  if (keys104[Index & 3]->Length == 13) {
    *Length = 13;
    return keys104[Index & 3]->Buffer;
  }
  return nullptr;
}

// The CKIP form (16 bytes) of the transmit key, or null when the key of
// the pairwise index has none.
const UCHAR* CkipTxKey(const AdapterContext* Adapter) {
  const KeyRecord& key = Adapter->KeyRecords[Adapter->PairwiseKeyIndex & 3];
  return key.Buffer != nullptr && key.Length >= kCkipKeyLength ? key.Buffer : nullptr;
}

bool CkipMicInserted(const AdapterContext* Adapter) {
  return Adapter->EncAlgorithm == CipherWepCkip && Adapter->CkipMicOn != 0;
}

ULONG NextWepIv(ULONG Counter) { return Counter >= kMaxWepIv ? 0 : Counter + 1; }

bool WepEncryptWithKey(const UCHAR* Iv, const UCHAR* Key, ULONG KeyLength, PUCHAR Payload, UINT Length) {
  UCHAR seed[kWepSeedLength104] = {};
  NdisMoveMemory(seed, Iv, kWepIvLength);
  NdisMoveMemory(seed + kWepIvLength, Key, KeyLength);
  const bool ok = SecWepEncrypt(seed, kWepIvLength + KeyLength, Payload, Length, Payload);
  NdisZeroMemory(seed, sizeof seed);
  return ok;
}

// Writes the next WEP IV of the default key into Iv (three counter bytes,
// then the key id) and advances the counter.
void TakeWepIv(AdapterContext* Adapter, PUCHAR Iv) {
  const ULONG counter = Adapter->WepIvCounter & kMaxWepIv;
  Iv[0] = static_cast<UCHAR>(counter);
  Iv[1] = static_cast<UCHAR>(counter >> 8);
  Iv[2] = static_cast<UCHAR>(counter >> 16);
  Iv[3] = static_cast<UCHAR>((Adapter->DefaultKeyId & 3) << 6);
  Adapter->WepIvCounter = NextWepIv(counter);
}

// Encrypts one laid-out fragment (header, IV room, Length payload bytes,
// trailer room) with the pairwise cipher; FALSE when no key serves it.
bool EncryptFragment(AdapterContext* Adapter, PUCHAR Frame, UINT Length) {
  const UCHAR* destination = (Frame[1] & kFlagToDs) != 0 ? Frame + 16 : Frame + 4;
  PUCHAR iv = Frame + kHeaderBytes;
  switch (Adapter->EncAlgorithm) {
    case CipherWep:
    case CipherWepMichael: {
      ULONG keyLength = 0;
      const UCHAR* key = WepDefaultKey(Adapter, Adapter->DefaultKeyId, &keyLength);
      if (key == nullptr) return false;
      TakeWepIv(Adapter, iv);
      return WepEncryptWithKey(iv, key, keyLength, iv + kWepIvHeaderLength, Length);
    }
    case CipherTkip: {
      BOOLEAN unprotected = FALSE;
      const ULONG index = SecSelectTxKeyIndex(Adapter, destination, &unprotected);
      if (unprotected) return false;
      const ULONGLONG tsc = Adapter->TkipTxIv & 0xFFFFFFFFFFFFULL;
      UCHAR rc4Key[kTkipRc4KeyLength];
      SecTkipMixKeyWpa(rc4Key, static_cast<uint32_t>(tsc >> 16), static_cast<uint16_t>(tsc),
                       Adapter->CurrentAddress, KeyBytes(Adapter, index));
      Adapter->TkipTxIv = tsc + 1;
      SecTkipWriteIvHeader(iv, tsc, static_cast<uint8_t>(index));
      const bool ok = SecWepEncrypt(rc4Key, sizeof rc4Key, iv + kTkipIvHeaderLength, Length,
                                    iv + kTkipIvHeaderLength);
      NdisZeroMemory(rc4Key, sizeof rc4Key);
      return ok;
    }
    case CipherCcmp: {
      BOOLEAN unprotected = FALSE;
      const ULONG index = SecSelectTxKeyIndex(Adapter, destination, &unprotected);
      if (unprotected) return false;
      const ULONGLONG pn = Adapter->TkipTxIv & 0xFFFFFFFFFFFFULL;
      Adapter->TkipTxIv = pn + 1;
      SecCcmpWriteHeader(iv, pn, static_cast<uint8_t>(index));
      return SecCcmpEncrypt(&Adapter->AesSchedules[index], Frame, kHeaderBytes,
                            kHeaderBytes + kCcmpHeaderLength + Length, pn);
    }
    case CipherWepCkip: {
      // With the key permutation the RC4 key of each packet comes from the
      // CKIP form of the key, the frame's DS bits and the IV; without it
      // the frame is plain WEP under the key of its stored length.
      ULONG keyLength = 0;
      const ULONG index = Adapter->PairwiseKeyIndex & 3;
      const UCHAR* ckip = Adapter->CkipPermuteOn ? CkipTxKey(Adapter) : nullptr;
      const UCHAR* key = Adapter->CkipPermuteOn ? nullptr : CkipWepKey(Adapter, index, &keyLength);
      if (ckip == nullptr && key == nullptr) return false;
      const ULONG counter = Adapter->CkipIvCounter & kMaxWepIv;
      iv[0] = static_cast<UCHAR>(counter >> 16);
      iv[1] = static_cast<UCHAR>(counter >> 8);
      iv[2] = static_cast<UCHAR>(counter);
      iv[3] = static_cast<UCHAR>(index << 6);
      Adapter->CkipIvCounter = NextWepIv(counter);
      if (ckip == nullptr) return WepEncryptWithKey(iv, key, keyLength, iv + kWepIvHeaderLength, Length);
      SecCkipEncapsulate(ckip, Frame, iv + kCkipIvHeaderLength, Length);
      return true;
    }
    default:
      // No cipher of the driver's for the code: nothing leaves in its place.
      return false;
  }
}

bool IsMicFailureReport(const UCHAR* Body, UINT Length) {
  if (Length <= kKeyInfoHighOffset) return false;
  if (Body[kEtherTypeOffset] != 0x88 || Body[kEtherTypeOffset + 1] != 0x8E) return false;
  const UCHAR keyInfo = Body[kKeyInfoHighOffset];
  return keyInfo == kReportKeyInfo || keyInfo == kReportKeyInfoSecure;
}

// The report check of the station's own MSDU (Body: its first Length
// bytes, from the LLC/SNAP header on): a MIC-failure report while the
// countermeasures are armed marks T and disarms them.
void CheckMicFailureReport(AdapterContext* Adapter, Tcb* T, const UCHAR* Body, UINT Length) {
  if (T != nullptr && Adapter->CountermeasuresArmed && IsMicFailureReport(Body, Length)) {
    T->MicFailureReport = 1;
    Adapter->CountermeasuresArmed = 0;
  }
}

// Michael keyed for an MSDU to Destination, with destination, source and
// the priority bytes (priority 0, three reserved) taken in; FALSE when no
// usable pairwise key exists.
bool StartTxMichael(AdapterContext* Adapter, const SecTxLayout& Layout, MichaelState* Michael) {
  BOOLEAN unprotected = FALSE;
  const ULONG index = SecSelectTxKeyIndex(Adapter, Layout.Destination, &unprotected);
  if (unprotected) return false;
  const UCHAR priority[4] = {0, 0, 0, 0};
  SecMichaelSetKey(Michael, KeyBytes(Adapter, index) + (Adapter->LinkUp ? 24 : 16));
  SecMichaelAppend(Michael, Layout.Destination, 6);
  SecMichaelAppend(Michael, Layout.Source, 6);
  SecMichaelAppend(Michael, priority, sizeof priority);
  return true;
}

}  // namespace

ULONG SecSelectTxKeyIndex(AdapterContext* Adapter, const UCHAR* Destination, BOOLEAN* Unprotected) {
  ULONG index = kNoKey;
  bool usable = false;
  if (Adapter->ActingAsAp) {
    index = 0;
    usable = KeySet(Adapter, 0);
  } else if (Adapter->LinkUp) {
    index = Adapter->PairwiseKeyIndex;
    usable = KeySet(Adapter, index);
  } else if (Adapter->IbssLinkUp) {
    index = !IsGroup(Destination) && KeySet(Adapter, 0) ? Adapter->PairwiseKeyIndex : Adapter->GroupKeyIndex;
    usable = KeySet(Adapter, index);
  }
  if (!usable) index = kNoKey;
  if (Unprotected != nullptr) *Unprotected = usable ? FALSE : TRUE;
  return index;
}

void SecInsertIv(AdapterContext* Adapter, PUCHAR Iv) {
  const ULONGLONG counter = Adapter->TkipTxIv & 0xFFFFFFFFFFFFULL;
  switch (Adapter->EncAlgorithm) {
    case CipherWep: {
      const ULONG low = static_cast<ULONG>(counter) & kMaxWepIv;
      Iv[0] = static_cast<UCHAR>(low >> 16);
      Iv[1] = static_cast<UCHAR>(low >> 8);
      Iv[2] = static_cast<UCHAR>(low);
      Iv[3] = static_cast<UCHAR>((Adapter->DefaultKeyId & 3) << 6);
      Adapter->TkipTxIv = NextWepIv(low);
      break;
    }
    case CipherTkip:
      SecTkipWriteIvHeader(Iv, counter, 0);
      Adapter->TkipTxIv = counter + 1;
      break;
    case CipherCcmp:
      SecCcmpWriteHeader(Iv, counter, 0);
      Adapter->TkipTxIv = counter + 1;
      break;
    case CipherWepCkip: {
      const ULONG c = Adapter->CkipIvCounter & kMaxWepIv;
      Iv[0] = static_cast<UCHAR>(c >> 16);
      Iv[1] = static_cast<UCHAR>(c >> 8);
      Iv[2] = static_cast<UCHAR>(c);
      Iv[3] = static_cast<UCHAR>((Adapter->PairwiseKeyIndex & 3) << 6);
      Adapter->CkipIvCounter = NextWepIv(c);
      break;
    }
    default:
      break;
  }
}

UINT SecMsduBytes(const AdapterContext* Adapter, UINT LlcBytes, UINT DataBytes) {
  UINT grown = 0;
  if (Adapter->EncAlgorithm == CipherTkip) grown = kMichaelMicLength;
  if (CkipMicInserted(Adapter)) grown = static_cast<UINT>(kCkipMicGrowth);
  return LlcBytes + DataBytes + grown;
}

ULONG SecCoalesceWithMic(AdapterContext* Adapter, Tcb* T, MgmtFrameBuffer* Buffer,
                         const SecTxLayout* Layout) {
  const SecTxLayout& l = *Layout;
  const UINT msdu = SecMsduBytes(Adapter, l.LlcBytes, l.DataBytes);
  PUCHAR body = Adapter->TxPath.CoalesceScratch;
  if (msdu > sizeof Adapter->TxPath.CoalesceScratch || l.FragmentCount == 0) return 0;
  if (l.FragmentCount > 1 && l.FragmentPayload * (l.FragmentCount - 1) >= msdu) return 0;

  // 1. The MSDU body into the staging area.
  if (l.LlcBytes != 0) NdisMoveMemory(body, l.Llc, l.LlcBytes);
  if (!MpCopyPacketBytes(l.Packet, l.Skip, l.DataBytes, body + l.LlcBytes)) return 0;
  const UINT plain = l.LlcBytes + l.DataBytes;

  // 2. TKIP: the report check, then the Michael MIC over destination,
  //    source, priority 0 with three reserved bytes, and the body.
  if (Adapter->EncAlgorithm == CipherTkip) {
    CheckMicFailureReport(Adapter, T, body, plain);
    MichaelState michael;
    if (!StartTxMichael(Adapter, l, &michael)) return 0;
    SecMichaelAppend(&michael, body, plain);
    SecMichaelFinish(&michael, body + plain);
  }

  // 2. CKIP with its MIC: the LLC/SNAP prefix replaced by the CKIP SNAP
  //    header, the MIC and the MIC sequence number, the MIC taken under
  //    the transmit key's AES context.
  if (CkipMicInserted(Adapter)) {
    const UCHAR* key = CkipTxKey(Adapter);
    AesContext aes;
    if (key == nullptr || !SecAesExpandKey(key, 128, &aes)) return 0;
    uint32_t sequence = Adapter->CkipMicSequence;
    const size_t n = SecCkipInsertMic(&aes, l.Destination, l.Source, body, plain, &sequence, body);
    NdisZeroMemory(&aes, sizeof aes);
    if (n != msdu) return 0;
    Adapter->CkipMicSequence = sequence;
  }

  // 3. The fragments into their slots: header (fragment number and More
  //    Fragments its own), payload, trailer room on the software path.
  const UINT trailer = l.Software ? Adapter->TrailerLength : 0;
  const UINT payload = l.FragmentCount == 1 ? msdu : l.FragmentPayload;
  const UINT slot = l.HeaderBytes + payload + trailer;
  const UINT last = msdu - payload * (l.FragmentCount - 1);
  const ULONG needed = slot * (l.FragmentCount - 1) + l.HeaderBytes + last + trailer;
  if (needed > Buffer->Size) return 0;
  UINT offset = 0;
  for (UINT i = 0; i < l.FragmentCount; ++i) {
    PUCHAR at = Buffer->Virtual + i * slot;
    const UINT n = i + 1 < l.FragmentCount ? payload : last;
    NdisMoveMemory(at, l.Header, kHeaderBytes);
    NdisZeroMemory(at + kHeaderBytes, l.HeaderBytes - kHeaderBytes);
    at[22] = static_cast<UCHAR>((at[22] & 0xF0) | (i & 0x0F));
    if (i + 1 < l.FragmentCount) {
      at[1] |= kFlagMoreFragments;
    } else {
      at[1] &= static_cast<UCHAR>(~kFlagMoreFragments);
    }
    NdisMoveMemory(at + l.HeaderBytes, body + offset, n);
    offset += n;
    // 4. Each fragment encrypted by the driver, or its IV for the chip.
    if (l.Software) {
      if (!EncryptFragment(Adapter, at, n)) return 0;
    } else if (l.HeaderBytes > kHeaderBytes) {
      SecInsertIv(Adapter, at + kHeaderBytes);
    }
  }
  NdisZeroMemory(body, msdu);
  Buffer->View = {Buffer->Virtual, static_cast<USHORT>(needed)};
  return needed;
}

BOOLEAN SecComputeTxMichael(AdapterContext* Adapter, Tcb* T, const SecTxLayout* Layout, PUCHAR Mic) {
  const SecTxLayout& l = *Layout;
  // The report check reads the MSDU's first bytes: the LLC/SNAP header
  // (or the packet's own LLC) and the EAPOL header behind it.
  UCHAR start[kKeyInfoHighOffset + 1] = {};
  const UINT startBytes = l.LlcBytes + l.DataBytes < sizeof start ? l.LlcBytes + l.DataBytes : sizeof start;
  const UINT fromLlc = l.LlcBytes < startBytes ? l.LlcBytes : startBytes;
  if (fromLlc != 0) NdisMoveMemory(start, l.Llc, fromLlc);
  if (!MpCopyPacketBytes(l.Packet, l.Skip, startBytes - fromLlc, start + fromLlc)) return FALSE;
  CheckMicFailureReport(Adapter, T, start, startBytes);

  MichaelState michael;
  if (!StartTxMichael(Adapter, l, &michael)) return FALSE;
  if (l.LlcBytes != 0) SecMichaelAppend(&michael, l.Llc, l.LlcBytes);
  // The packet's buffers as they are, the first Skip bytes left out.
  PNDIS_BUFFER buffer = nullptr;
  NdisQueryPacket(l.Packet, nullptr, nullptr, &buffer, nullptr);
  UINT skip = l.Skip;
  UINT left = l.DataBytes;
  for (; buffer != nullptr && left != 0; NdisGetNextBuffer(buffer, &buffer)) {
    PVOID data = nullptr;
    UINT length = 0;
    NdisQueryBufferSafe(buffer, &data, &length, 0);
    const UINT from = skip < length ? skip : length;
    skip -= from;
    const UINT take = length - from < left ? length - from : left;
    if (take != 0) SecMichaelAppend(&michael, static_cast<const UCHAR*>(data) + from, take);
    left -= take;
  }
  if (left != 0) return FALSE;
  SecMichaelFinish(&michael, Mic);
  return TRUE;
}

BOOLEAN SecEncryptMgmtFrame(AdapterContext* Adapter, MgmtFrameBuffer* Buffer) {
  FrameBuffer& frame = Buffer->View;
  if (frame.Data == nullptr || frame.Length < kHeaderBytes) return FALSE;
  const UINT body = frame.Length - kHeaderBytes;
  // (Code 5's integrity is the CKIP MIC of data frames: no Michael here.)
  const bool wep = Adapter->EncAlgorithm == CipherWep || Adapter->EncAlgorithm == CipherWepCkip;
  const UINT michael = Adapter->SwIntegrity && Adapter->EncAlgorithm != CipherWepCkip ? kMichaelMicLength : 0;
  const UINT grown = frame.Length + kWepIvHeaderLength + michael + kWepIcvLength;
  if (frame.Data + grown > Buffer->Virtual + Buffer->Size) return FALSE;

  PUCHAR iv = frame.Data + kHeaderBytes;
  PUCHAR payload = iv + kWepIvHeaderLength;
  // The body moves behind the IV; with software Michael its MIC under the
  // adapter-wide Michael key follows it.
  for (UINT i = body; i-- > 0;) payload[i] = iv[i];
  if (michael != 0) {
    MichaelState state;
    SecMichaelSetKey(&state, Adapter->AdapterKeys.MichaelKey);
    SecMichaelAppend(&state, payload, body);
    SecMichaelFinish(&state, payload + body);
  }
  const UINT length = body + michael;
  bool ok;
  if (wep) {
    ULONG keyLength = 0;
    const UCHAR* key = WepDefaultKey(Adapter, Adapter->DefaultKeyId, &keyLength);
    if (key == nullptr) {
      for (UINT i = 0; i < body; ++i) iv[i] = payload[i];
      return FALSE;
    }
    TakeWepIv(Adapter, iv);
    ok = WepEncryptWithKey(iv, key, keyLength, payload, length);
  } else {
    // The adapter-key mixing with the adapter-key counter as IV16.
    const USHORT counter = Adapter->AdapterKeys.Counter;
    UCHAR rc4Key[kTkipRc4KeyLength];
    AdapterKeyMixScratch scratch;
    SecTkipMixKey(rc4Key, &scratch, counter, Adapter->CurrentAddress, Adapter->AdapterKeys.Key);
    iv[0] = 0;
    iv[1] = static_cast<UCHAR>(counter >> 8);
    iv[2] = static_cast<UCHAR>(counter);
    iv[3] = 0;
    ok = SecWepEncrypt(rc4Key, sizeof rc4Key, payload, length, payload);
    NdisZeroMemory(rc4Key, sizeof rc4Key);
    Adapter->AdapterKeys.Counter = static_cast<USHORT>(counter + 1);
  }
  if (!ok) return FALSE;
  frame.Length = static_cast<USHORT>(grown);
  return TRUE;
}
