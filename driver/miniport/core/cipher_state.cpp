// The cipher state: from the pairwise and group cipher codes, who encrypts
// and decrypts (software or chip) and the IV and trailer bytes of each
// frame (the lengths from the cipher suites' framing table); the default or
// group keys in key table entries 0-3 with the security configuration
// register; and the selection of the key index a key uses.
#include "driver/miniport/core/cipher_state.h"

#include <cstring>

#include "driver/hal/radio_ports.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/mac/crypto/key_table.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/init/nic_seams.h"

namespace {

// RegTxConfig fields.
constexpr unsigned kTxConfigDmaBurstShift = 21;
constexpr unsigned kTxConfigShortRetryShift = 8;
constexpr ULONG kTxConfigPlcpLengthExt = 0x01000000;
constexpr ULONG kTxConfigNoProbeRspTimestamp = 0x20000000;

constexpr ULONG kCcmpMicLength = 8;
// CCMP set-up values of I/O 0xB1 and 0xB2.
constexpr UCHAR kCcmpSetup1Value = 0x8F;
constexpr UCHAR kCcmpSetup2Value = 0x7C;
// Start values of the per-frame security state.
constexpr UCHAR kFrameSecurityStart[4] = {1, 0, 1, 1};

// DataEncAlg: WEP with software Michael, 40-bit and 104-bit WEP keys.
constexpr UCHAR kDataEncSoftwareMic = 1;
constexpr UCHAR kDataEncWep40 = 2;
constexpr UCHAR kDataEncWep104 = 3;

// Bytes of a key holder cleared when it has no key.
constexpr UINT kKeyHolderClearBytes = 60;
constexpr UINT kAesKeyBits = 128;
constexpr UINT kOcbTagLength = 8;

// Security element: the group cipher suite's type byte and TKIP's type.
constexpr USHORT kRsnGroupSuiteTypeOffset = 5;
constexpr USHORT kWpaGroupSuiteTypeOffset = 9;
constexpr UCHAR kSuiteTypeTkip = 2;

constexpr UCHAR kBroadcastAddress[kKeyTableAddressLength] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

bool BothSoftware(const AdapterContext* Adapter) {
  return Adapter->SwEncrypt != 0 && Adapter->SwDecrypt != 0;
}

// Pseudo address of key index i in default-key mode: 00-00-00-00-00-0i.
void PseudoAddress(UINT Index, UCHAR* Address) {
  std::memset(Address, 0, kKeyTableAddressLength);
  Address[kKeyTableAddressLength - 1] = static_cast<UCHAR>(Index);
}

// The association's security element names TKIP as the group cipher.
bool GroupCipherIsTkip(const AdapterContext* Adapter) {
  const USHORT length = Adapter->AssocSecurityElementLength;
  if (Adapter->Wpa2Enabled != 0)
    return length > kRsnGroupSuiteTypeOffset &&
           Adapter->AssocSecurityElement[kRsnGroupSuiteTypeOffset] == kSuiteTypeTkip;
  if (Adapter->WpaEnabled != 0)
    return length > kWpaGroupSuiteTypeOffset &&
           Adapter->AssocSecurityElement[kWpaGroupSuiteTypeOffset] == kSuiteTypeTkip;
  return false;
}

void SetPairwiseFlags(AdapterContext* Adapter, UCHAR Encrypt, UCHAR Decrypt) {
  Adapter->SwEncrypt = Encrypt;
  Adapter->SwDecrypt = Decrypt;
}

void UpdatePairwiseState(AdapterContext* Adapter) {
  const ULONG code = Adapter->EncAlgorithm;
  const CipherFraming* framing = SecCipherFraming(code);
  switch (code) {
    case CipherWep:
      SetPairwiseFlags(Adapter, 0, 0);
      Adapter->SwIntegrity = 0;
      break;
    case CipherWepMichael:
    case CipherWepCkip:
      // Code 5 is handled like code 1: the key table has no CKIP key
      // permutation or MIC (and no key is written for it), so the driver
      // encrypts, decrypts and checks the MIC.
      SetPairwiseFlags(Adapter, 1, 1);
      Adapter->SwIntegrity = 1;
      break;
    case CipherTkip:
      SetPairwiseFlags(Adapter, 0, 0);
      Adapter->SwIntegrity = 1;
      // A new counter only when TKIP comes into use: a rebuild of the same
      // state must not repeat sequence numbers under the installed key.
      if (Adapter->TkipTxIvCipher != CipherTkip + 1) Adapter->TkipTxIv = 0;
      break;
    case CipherAesOcb:
      SetPairwiseFlags(Adapter, 1, 1);
      (void)SecOcbInitKey(Adapter->OcbSetupKey, kOcbTagLength, &Adapter->OcbKeyContext);
      break;
    case CipherCcmp:
      SetPairwiseFlags(Adapter, 0, 0);
      Adapter->CcmpMicLength = kCcmpMicLength;
      HalUpdateRevisionFlag(Adapter);
      break;
    default:
      // The other codes leave the pairwise state as it is.
      return;
  }
  Adapter->IvLength = framing->IvLength;
  Adapter->TrailerLength = framing->TrailerLength;
  Adapter->TkipTxIvCipher = code + 1;
}

void UpdateGroupState(AdapterContext* Adapter) {
  const ULONG code = Adapter->GroupCipher;
  switch (code) {
    case CipherWep:
    case CipherAesOcb:
      Adapter->GroupSw = 0;
      break;
    case CipherWepMichael:
    case CipherWepCkip:
    case CipherTkip:
      Adapter->GroupSw = 1;
      break;
    case CipherCcmp:
      Adapter->CcmpMicLength = kCcmpMicLength;
      break;
    default:
      return;
  }
  const CipherFraming* framing = SecCipherFraming(code);
  Adapter->GroupIvLength = framing->IvLength;
  Adapter->GroupTrailerLength = framing->TrailerLength;
}

// Code 0: entries 0-3 from the WEP text keys of the key length DataEncAlg
// selects.
struct WepKeySlot {
  TextHolder* Holder;
  UCHAR* Buffer;
};

void InstallWepKeys(AdapterContext* Adapter) {
  AdapterContext& a = *Adapter;
  const WepKeySlot wep40[kKeyRecordCount] = {{&a.DefaultKey0, a.DefaultKey0Text},
                                             {&a.DefaultKey1, a.DefaultKey1Text},
                                             {&a.DefaultKey2, a.DefaultKey2Text},
                                             {&a.DefaultKey3, a.DefaultKey3Text}};
  const WepKeySlot wep104[kKeyRecordCount] = {{&a.DefaultKeyW0, a.DefaultKeyW0Text},
                                              {&a.DefaultKeyW1, a.DefaultKeyW1Text},
                                              {&a.DefaultKeyW2, a.DefaultKeyW2Text},
                                              {&a.DefaultKeyW3, a.DefaultKeyW3Text}};
  const WepKeySlot* slots;
  UCHAR keyType;
  if (a.DataEncAlg == kDataEncWep40) {
    slots = wep40;
    keyType = KeyTypeWep40;
  } else if (a.DataEncAlg == kDataEncWep104) {
    slots = wep104;
    keyType = KeyTypeWep104;
  } else {
    return;
  }
  for (UINT i = 0; i < kKeyRecordCount; ++i) {
    UCHAR address[kKeyTableAddressLength];
    if (a.DefaultKeyMode != 0)
      PseudoAddress(i, address);
    else
      std::memcpy(address, a.CurrentBssid, kKeyTableAddressLength);
    if (slots[i].Holder->Length != 0) {
      slots[i].Holder->Buffer = slots[i].Buffer;
      (void)SecCamWriteKey(Adapter, address, i, keyType, a.DefaultKeyMode, slots[i].Buffer);
    } else {
      std::memset(slots[i].Buffer, 0, kKeyHolderClearBytes);
      (void)SecCamClearEntry(Adapter, i);
    }
  }
}

// Codes 2 and 4: the pairwise key in entry 0, the group keys in 1-3.
void InstallWpaKeys(AdapterContext* Adapter) {
  const bool ccmp = Adapter->EncAlgorithm == CipherCcmp;
  const UCHAR pairwiseType = ccmp ? KeyTypeCcmp : KeyTypeTkip;
  for (UINT i = 0; i < kKeyRecordCount; ++i) {
    UCHAR address[kKeyTableAddressLength];
    if (Adapter->DefaultKeyMode != 0)
      PseudoAddress(i, address);
    else
      std::memcpy(address, i == 0 ? Adapter->CurrentBssid : kBroadcastAddress,
                  kKeyTableAddressLength);
    UCHAR* key = Adapter->KeyBuffers[i];
    if (Adapter->KeyRecords[i].Length == 0) {
      std::memset(key, 0, kKeyHolderClearBytes);
      (void)SecCamClearEntry(Adapter, i);
      continue;
    }
    if (i == 0)
      Adapter->PairwiseKeyIndex = 0;
    else
      Adapter->GroupKeyIndex = i;
    if (ccmp) {
      (void)SecAesExpandKey(key, kAesKeyBits, &Adapter->AesSchedules[i]);
      HalWrite8(Adapter, RegCcmpSetup1, kCcmpSetup1Value);
      HalWrite8(Adapter, RegCcmpSetup2, kCcmpSetup2Value);
    }
    if (BothSoftware(Adapter)) continue;
    UCHAR keyType = pairwiseType;
    if (i > 0 && GroupCipherIsTkip(Adapter)) {
      keyType = KeyTypeTkip;
      Adapter->GroupCipher = CipherTkip;
    }
    (void)SecCamWriteKey(Adapter, address, i, keyType, Adapter->DefaultKeyMode, key);
  }
}

}  // namespace

ULONG MpTxConfigWord(const AdapterContext* Adapter) {
  return ULONG{Adapter->TxMaxDMABurst} << kTxConfigDmaBurstShift |
         ULONG{Adapter->ShortRetryLimit} << kTxConfigShortRetryShift | Adapter->LongRetryLimit |
         (Adapter->bSW_PLCP_LengthLengthExt != 0 ? kTxConfigPlcpLengthExt : 0) |
         (Adapter->NoProbeRspTimestamp != 0 ? kTxConfigNoProbeRspTimestamp : 0);
}

void MpUpdateCipherState(AdapterContext* Adapter) {
  UpdatePairwiseState(Adapter);
  UpdateGroupState(Adapter);
  HalWrite32(Adapter, RegTxConfig, MpTxConfigWord(Adapter));
  std::memcpy(Adapter->FrameSecurityState, kFrameSecurityStart, sizeof kFrameSecurityStart);
  Adapter->DefaultKeyMode = Adapter->EncAlgorithm == CipherWep && !BothSoftware(Adapter) ? 1 : 0;
}

void MpInstallDefaultKeys(AdapterContext* Adapter) {
  const ULONG code = Adapter->EncAlgorithm;
  if (code == CipherWep)
    InstallWepKeys(Adapter);
  else if (code == CipherTkip || code == CipherCcmp)
    InstallWpaKeys(Adapter);

  const bool wep = code == CipherWep && !BothSoftware(Adapter);
  const bool ibssWpa = (code == CipherTkip || code == CipherCcmp) && Adapter->IbssLinkUp != 0;
  Adapter->DefaultKeyMode = wep || ibssWpa ? 1 : 0;

  UCHAR security = 0;
  const bool unencrypted =
      Adapter->DataEncAlg == kDataEncSoftwareMic && (code == CipherNone || code == CipherWep);
  if (!unencrypted && !BothSoftware(Adapter)) {
    security = (Adapter->DefaultKeyMode != 0 ? kSecurityDefaultKeyMode : 0) |
               (Adapter->SwEncrypt == 0 ? kSecurityChipEncrypts : 0) |
               (Adapter->SwDecrypt == 0 ? kSecurityChipDecrypts : 0);
  }
  HalWrite8(Adapter, RegSecurityConfig, security);
}

void MpSelectKeyIndex(AdapterContext* Adapter, ULONG KeyIndex, UCHAR Kind) {
  if (KeyIndex >= kKeyRecordCount) return;
  if (Adapter->EncAlgorithm == CipherTkip) {
    if (Kind == 1) {
      Adapter->PairwiseKeyIndex = KeyIndex;
      Adapter->GroupKeyIndex = 1;
    } else {
      Adapter->GroupKeyIndex = KeyIndex;
    }
  } else if (Adapter->EncAlgorithm == CipherCcmp) {
    if (Kind == 1)
      Adapter->PairwiseKeyIndex = KeyIndex;
    else
      Adapter->GroupKeyIndex = KeyIndex;
    (void)SecAesExpandKey(Adapter->KeyBuffers[KeyIndex], kAesKeyBits,
                          &Adapter->AesSchedules[KeyIndex]);
  }
  MpInstallDefaultKeys(Adapter);
}
