// The 802.11 security OID cases: authentication mode, encryption status,
// WEP and WPA keys added and removed, the reload of the defaults, the
// privacy filter and the capability record (the association information,
// the PMKID list and the test indications are in
// oid_security_association.cpp). The vendor security OIDs run
// the same cases. Every record is checked against the buffer before it is
// read (its key material included); key bytes are copied only into the key
// holders and wiped from them when a key is removed, never logged.
#include <cstring>

#include "driver/mac/security/security_frame.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/crypto/key_table.h"
#include "driver/mac/security/security_element.h"
#include "driver/mac/security/security_pmkid.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/media_state.h"
#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace {

// NDIS_802_11_AUTHENTICATION_MODE values.
constexpr LONG kAuthShared = 1;
constexpr LONG kAuthAutoSwitch = 2;
constexpr LONG kAuthWpa = 3;
constexpr LONG kAuthWpaNone = 5;
constexpr LONG kAuthWpa2 = 6;
constexpr LONG kAuthWpa2Psk = 7;

// NDIS_802_11_ENCRYPTION_STATUS values.
constexpr ULONG kWepEnabled = 0;
constexpr ULONG kWepDisabled = 1;
constexpr ULONG kWepKeyAbsent = 2;
constexpr ULONG kTkipEnabled = 4;
constexpr ULONG kTkipKeyAbsent = 5;
constexpr ULONG kAesEnabled = 6;
constexpr ULONG kAesKeyAbsent = 7;

// DataEncAlg values.
constexpr UCHAR kDataEncNone = 1;
constexpr UCHAR kDataEncWep40 = 2;
constexpr UCHAR kDataEncWep104 = 3;

// KeyIndex bits of the key records.
constexpr ULONG kKeyTransmit = 0x80000000;
constexpr ULONG kKeyPairwise = 0x40000000;
constexpr ULONG kKeyRscValid = 0x20000000;
constexpr ULONG kKeyIndexFlags = kKeyTransmit | kKeyPairwise;
constexpr ULONG kKeyIndexLowMask = 0x0FFFFFFF;
constexpr ULONG kWpaRemoveRefusedBits = kKeyTransmit | 0x0FFFFFFC;  // bit 31, bits 2-27
constexpr ULONG kRestoreRequest = 0xC0000001;
constexpr ULONG kKeySlots = 4;
constexpr ULONG kMaxWepKeyLength = 32;
constexpr ULONG kWep40KeyLength = 5;
constexpr ULONG kWep104KeyLength = 13;
constexpr ULONG kCkipKeyBytes = 16;
constexpr ULONG kTkipMaxGroupKeyLength = 32;
constexpr UCHAR kNetworkTypeAdhoc = 0;

// Record layouts (fields read at their offsets; the buffers are unaligned).
constexpr ULONG kWepRecordHeader = 12;     // Length, KeyIndex, KeyLength
constexpr ULONG kAddWepMinimum = 16;
constexpr ULONG kKeyRecordHeader = 32;     // ... BSSID at 12, KeyRSC at 24
constexpr ULONG kKeyBssidOffset = 12;
constexpr ULONG kKeyRscOffset = 24;
constexpr ULONG kRemoveKeyRecord = 14;     // Length, KeyIndex, BSSID at 8
constexpr ULONG kRemoveKeyBssidOffset = 8;

constexpr UCHAR kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

const UCHAR* Bytes(const OidSet* Set) {
  return static_cast<const UCHAR*>(Set->InformationBuffer);
}

ULONG UlongAt(const OidSet* Set, ULONG Offset) {
  ULONG v;
  NdisMoveMemory(&v, Bytes(Set) + Offset, sizeof v);
  return v;
}

bool IsBroadcast(const UCHAR* Address) {
  return std::memcmp(Address, kBroadcast, sizeof kBroadcast) == 0;
}

bool IsGroupAddress(const UCHAR* Address) {
  return (Address[0] & 0x01) != 0;
}

// The 40-bit and 104-bit default key holders of index i.
TextHolder& Wep40(AdapterContext* a, ULONG i) {
  TextHolder* holders[kKeySlots] = {&a->DefaultKey0, &a->DefaultKey1, &a->DefaultKey2, &a->DefaultKey3};
  return *holders[i];
}
UCHAR* Wep40Text(AdapterContext* a, ULONG i) {
  UCHAR* texts[kKeySlots] = {a->DefaultKey0Text, a->DefaultKey1Text, a->DefaultKey2Text, a->DefaultKey3Text};
  return texts[i];
}
TextHolder& Wep104(AdapterContext* a, ULONG i) {
  TextHolder* holders[kKeySlots] = {&a->DefaultKeyW0, &a->DefaultKeyW1, &a->DefaultKeyW2, &a->DefaultKeyW3};
  return *holders[i];
}
UCHAR* Wep104Text(AdapterContext* a, ULONG i) {
  UCHAR* texts[kKeySlots] = {a->DefaultKeyW0Text, a->DefaultKeyW1Text, a->DefaultKeyW2Text,
                             a->DefaultKeyW3Text};
  return texts[i];
}

void StoreKey(TextHolder& Holder, UCHAR* Text, const UCHAR* Key, ULONG Length) {
  NdisZeroMemory(Text, kKeyTextSize);
  NdisMoveMemory(Text, Key, Length);
  Holder.Buffer = Text;
  Holder.Length = static_cast<USHORT>(Length);
}

void EmptyKey(TextHolder& Holder, UCHAR* Text) {
  NdisZeroMemory(Text, kKeyTextSize);
  Holder.Length = 0;
}

void EmptyWpaKey(AdapterContext* Adapter, ULONG Index) {
  NdisZeroMemory(Adapter->KeyBuffers[Index], kKeyRecordBytes);
  Adapter->KeyRecords[Index].Length = 0;
}

// The own element body into the MAC's buffer (room for the 24-byte WPA
// body); none when a cipher code has no suite.
void RebuildOwnElement(AdapterContext* Adapter) {
  static_assert(sizeof Adapter->OwnSecurityElement >= kWpaBodyLength);
  (void)SecBuildWpaIe(Adapter, Adapter->OwnSecurityElement, &Adapter->OwnSecurityElementLength);
}

void SetAuthenticationMode(AdapterContext* Adapter, OidSet* Set) {
  const LONG mode = static_cast<LONG>(MpSetBufferUlong(Set));
  Adapter->SavedAuthenticationMode = Adapter->AuthenticationMode;
  Adapter->AuthenticationMode = static_cast<ULONG>(mode);
  if (mode == kAuthAutoSwitch) {
    Adapter->AuthentAlg = 1;
    Adapter->AuthAutoSwitch = 1;
    Adapter->WpaEnabled = 0;
    Adapter->Wpa2Enabled = 0;
  } else {
    Adapter->SavedAuthentAlg = Adapter->AuthentAlg;
    Adapter->SavedWpaEnabled = Adapter->WpaEnabled;
    Adapter->AuthentAlg = Adapter->SupportWPA ? static_cast<UCHAR>(mode) : (mode == kAuthShared ? 1 : 0);
    if (mode < 0 || mode > kAuthWpa2Psk) {
      Set->Status = NDIS_STATUS_INVALID_DATA;
      Adapter->WpaEnabled = 0;
      Adapter->Wpa2Enabled = 0;
    } else if (mode <= kAuthShared) {
      Adapter->WpaEnabled = 0;
      Adapter->Wpa2Enabled = 0;
    } else if (mode >= kAuthWpa && mode <= kAuthWpaNone) {
      if (Adapter->SupportWPA) {
        Adapter->BssidListExFormat = 1;
        Adapter->WpaEnabled = 1;
        Adapter->Wpa2Enabled = 0;
      }
    } else if (mode >= kAuthWpa2) {
      if (Adapter->SupportWPA2) {
        Adapter->BssidListExFormat = 1;
        Adapter->WpaEnabled = 1;
        Adapter->Wpa2Enabled = 1;
      }
    }
    Adapter->AuthAutoSwitch = 0;
  }
  RebuildOwnElement(Adapter);
  *Set->BytesRead = sizeof(ULONG);
}

void SetEncryptionStatus(AdapterContext* Adapter, OidSet* Set) {
  const ULONG status = MpSetBufferUlong(Set);
  Adapter->SavedDataEncAlg = Adapter->DataEncAlg;
  Adapter->SavedEncAlgorithm = Adapter->EncAlgorithm;
  switch (status) {
    case kWepEnabled:
      Adapter->EncAlgorithm = CipherWep;
      Adapter->GroupCipher = CipherWep;
      Adapter->DataEncAlg = Adapter->Key104Bit ? kDataEncWep104 : kDataEncWep40;
      MpUpdateCipherState(Adapter);
      break;
    case kWepDisabled:
      Adapter->DataEncAlg = kDataEncNone;
      Adapter->EncAlgorithm = CipherNone;
      break;
    case kTkipEnabled:
      if (!Adapter->SupportWPA) break;
      Adapter->DataEncAlg = kDataEncNone;
      Adapter->EncAlgorithm = CipherTkip;
      Adapter->GroupCipher = CipherTkip;
      MpUpdateCipherState(Adapter);
      break;
    case kAesEnabled:
      if (!Adapter->SupportWPA || !Adapter->SupportAES) break;
      Adapter->DataEncAlg = kDataEncNone;
      Adapter->EncAlgorithm = CipherCcmp;
      if (Adapter->GroupCipher != CipherTkip && Adapter->GroupCipher != CipherCcmp)
        Adapter->GroupCipher = CipherCcmp;
      MpUpdateCipherState(Adapter);
      break;
    default:
      break;
  }
  // WEP with WPA-None in an ad hoc network is no usable combination: the
  // media goes disconnected (forced) instead of the keys being installed.
  if (Adapter->NetworkType == kNetworkTypeAdhoc && Adapter->AuthenticationMode == static_cast<ULONG>(kAuthWpaNone) &&
      Adapter->EncAlgorithm == CipherWep) {
    MpSetMediaState(Adapter, NDIS_STATUS_MEDIA_DISCONNECT, TRUE, EventReasonIllegalSecurityCombination);
    return;
  }
  MpInstallDefaultKeys(Adapter);
  RebuildOwnElement(Adapter);
}

ULONG QueryEncryptionStatus(AdapterContext* Adapter) {
  auto anyKey = [&](bool wep40, bool wep104, bool wpa) {
    for (ULONG i = 0; i < kKeySlots; ++i) {
      if (wep40 && Wep40(Adapter, i).Length != 0) return true;
      if (wep104 && Wep104(Adapter, i).Length != 0) return true;
      if (wpa && Adapter->KeyRecords[i].Length != 0) return true;
    }
    return false;
  };
  if (Adapter->DataEncAlg == kDataEncWep40 || Adapter->DataEncAlg == kDataEncWep104)
    return anyKey(Adapter->DataEncAlg == kDataEncWep40, Adapter->DataEncAlg == kDataEncWep104, false)
               ? kWepEnabled
               : kWepKeyAbsent;
  if (Adapter->EncAlgorithm == CipherTkip)
    return anyKey(false, false, true) ? kTkipEnabled : kTkipKeyAbsent;
  if (Adapter->EncAlgorithm == CipherAesOcb || Adapter->EncAlgorithm == CipherCcmp)
    return anyKey(false, false, true) ? kAesEnabled : kAesKeyAbsent;
  if (Adapter->DataEncAlg == kDataEncNone) return anyKey(true, true, true) ? kWepDisabled : kWepKeyAbsent;
  return kWepEnabled;
}

// The 16-byte CKIP form of a WEP key into the WPA-set key of its index: a
// 5-byte key three times and its first byte, or a 13-byte key and its
// first three bytes; the default key of index 0 of the other size goes.
// Then the CKIP key indexes and a fresh CKIP sequence.
void StoreCkipKey(AdapterContext* Adapter, ULONG Index, const UCHAR* Key, ULONG Length) {
  UCHAR ckip[kCkipKeyBytes];
  for (ULONG i = 0; i < kCkipKeyBytes; ++i) ckip[i] = Key[i % Length];
  if (Length == kWep40KeyLength)
    EmptyKey(Wep104(Adapter, 0), Wep104Text(Adapter, 0));
  else
    EmptyKey(Wep40(Adapter, 0), Wep40Text(Adapter, 0));
  NdisZeroMemory(Adapter->KeyBuffers[Index], kKeyRecordBytes);
  NdisMoveMemory(Adapter->KeyBuffers[Index], ckip, kCkipKeyBytes);
  NdisZeroMemory(ckip, sizeof ckip);
  Adapter->KeyRecords[Index].Buffer = Adapter->KeyBuffers[Index];
  Adapter->KeyRecords[Index].Length = kCkipKeyBytes;
  if (Adapter->KeyRecords[2].Length == 0 && Adapter->KeyRecords[3].Length == 0) {
    Adapter->GroupKeyIndex = Index;
  } else if (Index < 2) {
    Adapter->PairwiseKeyIndex = Index;
    Adapter->CkipPairwiseKeyPresent = 1;
  } else if (!Adapter->CkipKey3Seen) {
    Adapter->GroupKeyIndex = Index;
  }
  if (Index == 3) Adapter->CkipKey3Seen = 1;
  Adapter->CkipIvCounter = 0;
  Adapter->CkipMicSequence = 0;
  SecResetRxCounters(Adapter, Index);  // the receive MIC sequence afresh
}

// The key path outside WPA, for ADD_WEP, REMOVE_WEP, and ADD_KEY and
// REMOVE_KEY while the WPA flag is clear. The caller has checked that the
// record, key material included, lies inside the buffer.
NDIS_STATUS MpApplyWepKeyRequest(AdapterContext* Adapter, const OidSet* Set, NDIS_OID Oid) {
  NDIS_STATUS status = NDIS_STATUS_SUCCESS;
  if (Oid == OID_802_11_REMOVE_WEP || Oid == OID_802_11_REMOVE_KEY) {
    const ULONG keyIndex = UlongAt(Set, Oid == OID_802_11_REMOVE_WEP ? 0 : 4);
    if (Oid == OID_802_11_REMOVE_KEY) {
      const UCHAR* bssid = Bytes(Set) + kRemoveKeyBssidOffset;
      if (((keyIndex & kKeyTransmit) && IsGroupAddress(bssid)) ||
          ((keyIndex & kKeyIndexFlags) && !IsGroupAddress(bssid)) || (keyIndex & 0xFF) >= kKeySlots)
        status = NDIS_STATUS_INVALID_DATA;
    }
    const ULONG index = keyIndex & ~kKeyIndexFlags;
    if (index >= kKeySlots) return status;
    if (Adapter->DataEncAlg == kDataEncWep40) EmptyKey(Wep40(Adapter, index), Wep40Text(Adapter, index));
    MpInstallDefaultKeys(Adapter);
    return status;
  }

  const bool addKey = Oid != OID_802_11_ADD_WEP;
  const ULONG keyIndex = UlongAt(Set, 4);
  const ULONG keyLength = UlongAt(Set, 8);
  const UCHAR* material = Bytes(Set) + (addKey ? kKeyRecordHeader : kWepRecordHeader);
  if (addKey) {
    const UCHAR* bssid = Bytes(Set) + kKeyBssidOffset;
    if (keyIndex & kKeyPairwise) {
      if ((keyIndex & kKeyIndexLowMask) != 0 || !(keyIndex & kKeyTransmit) || IsBroadcast(bssid) ||
          (keyLength != 16 && keyLength != 32))
        return NDIS_STATUS_INVALID_DATA;
    } else if ((Adapter->GroupCipher == CipherTkip && keyLength > kTkipMaxGroupKeyLength) ||
               (Adapter->NetworkType == kNetworkTypeAdhoc && !IsBroadcast(bssid))) {
      return NDIS_STATUS_INVALID_DATA;
    }
  }
  const ULONG index = keyIndex & ~kKeyIndexFlags;
  if ((keyIndex & kKeyTransmit) && index < kKeySlots) Adapter->DefaultKeyId = static_cast<USHORT>(index);
  if (index >= kKeySlots) {
    status = keyLength == 0 ? NDIS_STATUS_SUCCESS : NDIS_STATUS_INVALID_DATA;
  } else if (keyLength > kMaxWepKeyLength) {
    status = NDIS_STATUS_INVALID_DATA;
  } else if (keyLength == kWep104KeyLength) {
    StoreKey(Wep104(Adapter, index), Wep104Text(Adapter, index), material, keyLength);
    Adapter->Key104Bit = 1;
    Adapter->DataEncAlg = kDataEncWep104;
  } else if (keyLength != 0) {
    StoreKey(Wep40(Adapter, index), Wep40Text(Adapter, index), material, keyLength);
    Adapter->Key104Bit = 0;
    Adapter->DataEncAlg = kDataEncWep40;
  } else {
    EmptyKey(Wep40(Adapter, index), Wep40Text(Adapter, index));
    Adapter->Key104Bit = 0;
    Adapter->DataEncAlg = kDataEncWep40;
  }
  if (Adapter->SupportCCX && index < kKeySlots && status == NDIS_STATUS_SUCCESS &&
      (Adapter->EncAlgorithm == CipherWep || Adapter->EncAlgorithm == CipherWepCkip) &&
      (keyLength == kWep40KeyLength || keyLength == kWep104KeyLength))
    StoreCkipKey(Adapter, index, material, keyLength);
  MpInstallDefaultKeys(Adapter);
  return status;
}

NDIS_STATUS InstallWpaKey(AdapterContext* Adapter, const OidSet* Set) {
  const ULONG keyIndex = UlongAt(Set, 4);
  const ULONG keyLength = UlongAt(Set, 8);
  const UCHAR* bssid = Bytes(Set) + kKeyBssidOffset;
  if (keyIndex == kRestoreRequest) {
    Adapter->DataEncAlg = Adapter->SavedDataEncAlg;
    Adapter->EncAlgorithm = Adapter->SavedEncAlgorithm;
    Adapter->AuthenticationMode = Adapter->SavedAuthenticationMode;
    Adapter->AuthentAlg = Adapter->SavedAuthentAlg;
    Adapter->WpaEnabled = Adapter->SavedWpaEnabled;
    Adapter->SecurityStateRestored = 1;
    MpUpdateCipherState(Adapter);
  }
  const bool pairwise = (keyIndex & kKeyPairwise) != 0;
  const ULONG index = keyIndex & (kKeySlots - 1);
  if (keyLength > kKeyRecordBytes) return NDIS_STATUS_INVALID_DATA;  // beyond the key buffer
  if (pairwise) {
    if ((keyIndex & kKeyIndexLowMask) != 0 || !(keyIndex & kKeyTransmit) || IsBroadcast(bssid) ||
        (keyLength != 16 && keyLength != 32))
      return NDIS_STATUS_INVALID_DATA;
  } else {
    if ((Adapter->GroupCipher == CipherTkip && keyLength > kTkipMaxGroupKeyLength) ||
        (Adapter->NetworkType == kNetworkTypeAdhoc && !IsBroadcast(bssid)))
      return NDIS_STATUS_INVALID_DATA;
    if (Adapter->LinkUp && index == 0 && Adapter->KeyRecords[Adapter->GroupKeyIndex & 3].Length != 0)
      return NDIS_STATUS_SUCCESS;
  }
  NdisZeroMemory(Adapter->KeyBuffers[index], kKeyRecordBytes);
  NdisMoveMemory(Adapter->KeyBuffers[index], Bytes(Set) + kKeyRecordHeader, keyLength);
  Adapter->KeyRecords[index].Buffer = Adapter->KeyBuffers[index];
  Adapter->KeyRecords[index].Length = static_cast<USHORT>(keyLength);
  MpSelectKeyIndex(Adapter, index, pairwise ? 1 : 0);
  // A new key starts its receive counters afresh.
  SecResetRxCounters(Adapter, index);
  if (keyIndex & kKeyRscValid) {
    const UCHAR* r = Bytes(Set) + kKeyRscOffset;
    const ULONG iv32 = ULONG{r[4]} << 24 | ULONG{r[5]} << 16 | ULONG{r[0]} << 8 | r[1];
    const USHORT iv16 = static_cast<USHORT>(r[2] << 8 | r[3]);
    if (pairwise) {
      Adapter->PairwiseRxIv32 = iv32;
      Adapter->PairwiseRxIv16 = iv16;
    } else {
      Adapter->GroupRxIv32 = iv32;
      Adapter->GroupRxIv16 = iv16;
    }
    // The replay check starts from the RSC, which NDIS and the key
    // handshakes give least significant byte first (TSC0 or PN0 first):
    // frames the peer sent under the key before it was handed over do not
    // count above it.
    ULONGLONG rsc = 0;
    for (int i = 5; i >= 0; --i) rsc = rsc << 8 | r[i];
    SecSeedRxCounters(Adapter, index, rsc);
  }
  // A new group key in WPA2: the supplicant hears of the pre-authentication
  // candidates.
  if (!pairwise && Adapter->LinkUp && Adapter->SupportPreAuth && Adapter->AuthenticationMode == kAuthWpa2)
    SecIndicatePmkidCandidates(Adapter, FALSE);
  return NDIS_STATUS_SUCCESS;
}

// TRUE when a key record, its key material included, lies in the buffer;
// else NDIS_STATUS_INVALID_LENGTH with the bytes it needs.
bool KeyRecordFits(OidSet* Set, ULONG Header, ULONG Minimum) {
  if (!MpSetLengthPatternA(Set, Minimum)) return false;
  const ULONGLONG needed = ULONGLONG{Header} + UlongAt(Set, 8);
  if (needed <= Set->InformationBufferLength) return true;
  Set->Status = NDIS_STATUS_INVALID_LENGTH;
  *Set->BytesNeeded = needed > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<ULONG>(needed);
  return false;
}

}  // namespace

// Lengths of all twelve default keys cleared (their bytes wiped), then the
// whole hardware key table.
void MpClearDefaultKeys(AdapterContext* Adapter) {
  for (ULONG i = 0; i < kKeySlots; ++i) {
    EmptyKey(Wep40(Adapter, i), Wep40Text(Adapter, i));
    EmptyKey(Wep104(Adapter, i), Wep104Text(Adapter, i));
    EmptyWpaKey(Adapter, i);
  }
  SecCamClearAll(Adapter);
}

BOOLEAN MpQuerySecurityOid(AdapterContext* Adapter, OidQuery* Query) {
  switch (Query->Oid) {
    case OID_802_11_AUTHENTICATION_MODE:
      MpAnswerUlong(Query, Adapter->AuthAutoSwitch
                               ? static_cast<ULONG>(kAuthAutoSwitch)
                               : static_cast<ULONG>(static_cast<LONG>(static_cast<signed char>(Adapter->AuthentAlg))));
      return TRUE;
    case OID_802_11_WEP_STATUS:
      MpAnswerUlong(Query, QueryEncryptionStatus(Adapter));
      return TRUE;
    case OID_802_11_PRIVACY_FILTER:
    case OID_802_11_ADD_KEY:
    case OID_802_11_REMOVE_KEY:
    case OID_802_11_PMKID:
      MpAnswerUlong(Query, 0);
      return TRUE;
    case OID_802_11_CAPABILITY: {
      Query->CopyOut = FALSE;
      if (Query->InformationBuffer == nullptr || Query->InformationBufferLength < sizeof(Ndis80211Capability)) {
        *Query->BytesNeeded = sizeof(Ndis80211Capability);
        Query->Status = NDIS_STATUS_BUFFER_TOO_SHORT;
        return TRUE;
      }
      Ndis80211Capability capability;
      ULONG length = 0;
      SecQueryCapability(Adapter, &capability, &length);
      NdisMoveMemory(Query->InformationBuffer, &capability, length);
      *Query->BytesWritten = length;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOLEAN MpSetSecurityOid(AdapterContext* Adapter, OidSet* Set) {
  switch (Set->Oid) {
    case OID_802_11_AUTHENTICATION_MODE:
    case OID_ZX_SECURITY_STATE:
      if (MpSetLengthPatternA(Set, sizeof(ULONG))) SetAuthenticationMode(Adapter, Set);
      return TRUE;
    case OID_802_11_WEP_STATUS:
    case OID_ZX_SECURITY_MODE:
      if (MpSetLengthPatternA(Set, sizeof(ULONG))) SetEncryptionStatus(Adapter, Set);
      return TRUE;
    case OID_802_11_ADD_WEP:
      if (KeyRecordFits(Set, kWepRecordHeader, kAddWepMinimum))
        Set->Status = MpApplyWepKeyRequest(Adapter, Set, OID_802_11_ADD_WEP);
      return TRUE;
    case OID_802_11_REMOVE_WEP:
      if (MpSetLengthPatternA(Set, sizeof(ULONG)))
        Set->Status = MpApplyWepKeyRequest(Adapter, Set, OID_802_11_REMOVE_WEP);
      return TRUE;
    case OID_802_11_ADD_KEY:
    case OID_ZX_SECURITY_KEY:
      if (KeyRecordFits(Set, kKeyRecordHeader, kKeyRecordHeader))
        Set->Status = Adapter->WpaEnabled ? InstallWpaKey(Adapter, Set)
                                          : MpApplyWepKeyRequest(Adapter, Set, OID_802_11_ADD_KEY);
      return TRUE;
    case OID_802_11_REMOVE_KEY:
      if (!MpSetLengthPatternA(Set, kRemoveKeyRecord)) return TRUE;
      if (Adapter->WpaEnabled) {
        const ULONG keyIndex = UlongAt(Set, 4);
        if (keyIndex & kWpaRemoveRefusedBits)
          Set->Status = NDIS_STATUS_INVALID_DATA;
        else
          EmptyWpaKey(Adapter, keyIndex & (kKeySlots - 1));
      } else {
        Set->Status = MpApplyWepKeyRequest(Adapter, Set, OID_802_11_REMOVE_KEY);
      }
      return TRUE;
    case OID_802_11_RELOAD_DEFAULTS:
      if (!MpSetLengthPatternA(Set, sizeof(ULONG))) return TRUE;
      Adapter->ReloadDefaultsValue = MpSetBufferUlong(Set);
      MpClearDefaultKeys(Adapter);
      *Set->BytesRead = sizeof(ULONG);
      return TRUE;
    case OID_802_11_PRIVACY_FILTER:
      if (!MpSetLengthPatternB(Set, sizeof(ULONG))) return TRUE;
      Adapter->PrivacyFilter = MpSetBufferUlong(Set);
      *Set->BytesRead = sizeof(ULONG);
      return TRUE;
    case OID_802_11_CAPABILITY:
      return TRUE;
    default:
      return FALSE;
  }
}
