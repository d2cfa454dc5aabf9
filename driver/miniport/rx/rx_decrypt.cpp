// Software decryption on the receive path: the frame is decrypted into a
// spare Rfd from the free list (header and IV copied unchanged, the rest
// decrypted), and the received Rfd goes back. WEP is decrypted here with
// the default key of the frame's key id, and so are CKIP frames without the
// key permutation; the other ciphers go to the security layer.
#include "driver/miniport/rx/rx_decrypt.h"

#include "driver/mac/crypto/crypto_wep.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_frame.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

constexpr ULONG kWepIvEnd = kDot11HeaderLength + 4;  // IV and key-id byte

// The WEP key of a received frame: by key id, or in the key-table mode by
// the group or transmit key index; 5 bytes with 40-bit WEP, else 13 (or
// the stored length when asked).
const UCHAR* WepKey(const AdapterContext* Adapter, const UCHAR* f, bool storedLength, ULONG* Length) {
  ULONG index = f[27] >> 6;
  if (Adapter->DefaultKeyMode != 0) {
    index = MpIsGroupAddress(Dot11Address1(f)) ? Adapter->GroupKeyIndex : Adapter->PairwiseKeyIndex;
  }
  index &= 3;
  const TextHolder* keys40[] = {&Adapter->DefaultKey0, &Adapter->DefaultKey1, &Adapter->DefaultKey2,
                                &Adapter->DefaultKey3};
  const TextHolder* keys104[] = {&Adapter->DefaultKeyW0, &Adapter->DefaultKeyW1, &Adapter->DefaultKeyW2,
                                 &Adapter->DefaultKeyW3};
  const bool wep40 = Adapter->DataEncAlg == 2;
  const TextHolder* key = wep40 ? keys40[index] : keys104[index];
  ULONG length = wep40 ? 5 : 13;
  if (storedLength) length = key->Length == 5 ? 5 : 13;
  *Length = length;
  return key->Buffer;
}

bool DecryptWep(const AdapterContext* Adapter, const Rfd* Received, Rfd* Spare, bool storedLength) {
  const UCHAR* f = Received->Data;
  if (Received->FrameLength < kWepIvEnd + kWepIcvLength) return false;
  ULONG keyLength = 0;
  const UCHAR* key = WepKey(Adapter, f, storedLength, &keyLength);
  if (key == nullptr) return false;
  UCHAR seed[kWepSeedLength104] = {};
  NdisMoveMemory(seed, f + kDot11HeaderLength, kWepIvLength);
  NdisMoveMemory(seed + kWepIvLength, key, keyLength);
  const size_t seedLength = kWepIvLength + keyLength;
  return SecWepDecrypt(seed, seedLength, f + kWepIvEnd, Received->FrameLength - kWepIvEnd,
                       Spare->BufferVirtual + kWepIvEnd);
}

}  // namespace

bool MpNeedsSoftwareDecryption(const AdapterContext* Adapter, const Rfd* Frame) {
  const UCHAR* f = Frame->Data;
  if (!Dot11Flag(f, kFlagProtected) || Dot11IsControl(f)) return false;
  if (Adapter->ActingAsAp && (f[0] & 0xF0) == 0xB0) return true;
  return MpIsGroupAddress(Dot11Address1(f)) ? Adapter->GroupSw != 0 : Adapter->SwDecrypt != 0;
}

Rfd* MpDecryptIntoSpare(AdapterContext* Adapter, Rfd* Received) {
  if (Adapter->RfdFreeList.Count == 0) {
    MpReturnRfd(Adapter, Received);
    return nullptr;
  }
  Rfd* spare = MpRfdOfLink(RemoveHeadList(&Adapter->RfdFreeList.Head));
  Adapter->RfdFreeList.Count -= 1;
  spare->Flags &= ~kRfdHeldByDriver;
  NdisMoveMemory(&spare->Completed, &Received->Completed, sizeof(RxDescriptor));
  spare->FrameLength = Received->FrameLength;
  spare->Data = spare->BufferVirtual;
  spare->DataLength = Received->DataLength;

  const UCHAR* f = Received->Data;
  const ULONG cipher = SecGetRxCipher(Adapter, f);
  const ULONG copied = Received->FrameLength < kWepIvEnd ? Received->FrameLength : kWepIvEnd;
  bool ok;
  switch (cipher) {
    case kRxCipherWep:
      NdisMoveMemory(spare->BufferVirtual, f, copied);
      ok = DecryptWep(Adapter, Received, spare, false);
      break;
    case kRxCipherCkip:
      // With the CKIP key permutation each frame has its own RC4 key (the
      // security layer's); without it CKIP frames are WEP under the key of
      // its stored length.
      if (Adapter->CkipPermuteOn) {
        ok = SecSoftwareDecrypt(Adapter, cipher, f, Received->FrameLength, spare->BufferVirtual);
        break;
      }
      NdisMoveMemory(spare->BufferVirtual, f, copied);
      ok = DecryptWep(Adapter, Received, spare, true);
      break;
    case kRxCipherWepMichael:
    case kRxCipherTkip:
    case kRxCipherCcmp:
      ok = SecSoftwareDecrypt(Adapter, cipher, f, Received->FrameLength, spare->BufferVirtual);
      break;
    default:
      // No routine for the cipher: the frame goes on as it arrived, the
      // later stages decide by its protection.
      NdisMoveMemory(spare->BufferVirtual, f, Received->FrameLength);
      ok = true;
      break;
  }
  if (!ok) spare->Completed.Status |= kRxStatusIcvError;
  MpReturnRfd(Adapter, Received);
  return spare;
}
