// WPA and RSN element bodies: the builder of the own element, the bounded
// parser of a peer's, the suite mappings, the receive cipher choice and the
// capability record. All 16-bit fields are little-endian.
#include "driver/mac/security/security_element.h"

#include <cstring>

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/crypto/crypto_bytes.h"
#include "driver/mac/crypto/crypto_cipher_suites.h"
#include "driver/miniport/core/adapter.h"

namespace {

// DataEncAlg values.
constexpr UCHAR kDataEncWep40 = 2;
constexpr UCHAR kDataEncWep104 = 3;

// AuthentAlg / NDIS_802_11_AUTHENTICATION_MODE values.
constexpr ULONG kAuthOpen = 0;
constexpr ULONG kAuthShared = 1;
constexpr ULONG kAuthWpa = 3;
constexpr ULONG kAuthWpaPsk = 4;
constexpr ULONG kAuthWpaNone = 5;
constexpr ULONG kAuthWpa2 = 6;
constexpr ULONG kAuthWpa2Psk = 7;

// NDIS_802_11_ENCRYPTION_STATUS values of the capability pairs.
constexpr ULONG kEncryptionWepEnabled = 0;
constexpr ULONG kEncryptionDisabled = 1;
constexpr ULONG kEncryptionTkip = 4;
constexpr ULONG kEncryptionAes = 6;

constexpr ULONG kCapabilityVersion = 2;
constexpr ULONG kCapabilityPmkids = 16;

constexpr size_t kOuiLength = 3;
constexpr size_t kSuiteLength = 4;
constexpr size_t kCountLength = 2;
constexpr size_t kWpaHeaderLength = 6;  // OUI, type, version
constexpr size_t kRsnHeaderLength = 2;  // version
constexpr UCHAR kMaxCipherSuiteType = SuiteWep104;
constexpr UCHAR kMaxAkmSuiteType = kAkmPsk;
constexpr UCHAR kCapabilityPreAuth = 0x01;
// The lowest bit of an 802.11 address's first byte marks multicast, and broadcast (FF) has it set
// too.
constexpr UCHAR kGroupAddressBit = 0x01;
// Address 1 follows the 2-byte frame control and the 2-byte duration.
constexpr size_t kAddress1Offset = 4;

// A reader over the element body that refuses every read past its end.
struct Reader {
  const UCHAR* Data;
  ULONG Remaining;

  bool Has(size_t n) const { return Remaining >= n; }
  // Has must have succeeded for at least n bytes first: Skip itself checks nothing, and taking
  // more than Remaining would wrap the unsigned count, so that later Has calls would succeed
  // beyond the element.
  void Skip(size_t n) {
    Data += n;
    Remaining -= static_cast<ULONG>(n);
  }
  USHORT Le16() const { return SecLoadLe16(Data); }
};

// Like PutSuite, returns the position after what it wrote, so the builder can chain the fields;
// neither checks the room left.
UCHAR* PutLe16(UCHAR* p, USHORT v) {
  SecStoreLe16(p, v);
  return p + 2;
}

UCHAR* PutSuite(UCHAR* p, const UCHAR* oui, UCHAR type) {
  std::memcpy(p, oui, kOuiLength);
  p[kOuiLength] = type;
  return p + kSuiteLength;
}

}  // namespace

UCHAR SecCipherToSuiteType(const AdapterContext* Adapter, ULONG Code) {
  switch (Code) {
    case CipherWep:
      if (Adapter->DataEncAlg == kDataEncWep40) return SuiteWep40;
      if (Adapter->DataEncAlg == kDataEncWep104) return SuiteWep104;
      return SuiteNone;
    case CipherTkip: return SuiteTkip;
    case CipherAesOcb: return SuiteWrap;
    case CipherCcmp: return SuiteCcmp;
    // Includes the CKIP code, which has no suite type here, so SecBuildWpaIe refuses to build an
    // element for it.
    default: return SuiteNone;
  }
}

// Not an exact inverse of SecCipherToSuiteType: both WEP types fall together into CipherWep, and
// the key size is lost.
ULONG SecSuiteTypeToCipher(UCHAR Type) {
  switch (Type) {
    case SuiteWep40:
    case SuiteWep104: return CipherWep;
    case SuiteTkip: return CipherTkip;
    case SuiteWrap: return CipherAesOcb;
    case SuiteCcmp: return CipherCcmp;
    default: return CipherNone;
  }
}

UCHAR SecAuthModeToAkmType(const AdapterContext* Adapter) {
  switch (Adapter->AuthentAlg) {
    case kAuthWpa:
    case kAuthWpa2: return kAkm8021X;
    case kAuthWpaPsk:
    case kAuthWpaNone:
    case kAuthWpa2Psk: return kAkmPsk;
    default: return SuiteNone;
  }
}

LONG SecBuildWpaIe(const AdapterContext* Adapter, UCHAR* Body, USHORT* Length) {
  const bool rsn = Adapter->Wpa2Enabled != 0;
  const UCHAR* oui = rsn ? kRsnOui : kWpaOui;
  // CipherNone is turned into type 0 here because SecCipherToSuiteType would give SuiteNone for it
  // and the build would fail; the pairwise suite is handled the same way.
  const UCHAR group = Adapter->GroupCipher == CipherNone
                          ? UCHAR{SuiteUseGroup}
                          : SecCipherToSuiteType(Adapter, Adapter->GroupCipher);
  const UCHAR pairwise = Adapter->EncAlgorithm == CipherNone
                             ? UCHAR{SuiteUseGroup}
                             : SecCipherToSuiteType(Adapter, Adapter->EncAlgorithm);
  // With WpaEnabled off the AKM type is 0, which is not SuiteNone, so the authentication mode
  // cannot stop the build.
  const UCHAR akm = Adapter->WpaEnabled ? SecAuthModeToAkmType(Adapter) : 0;
  *Length = 0;
  // Decided before the first write, so on failure Body is untouched and the length stays 0.
  if (group == SuiteNone || pairwise == SuiteNone || akm == SuiteNone) return kSecElementNoSuite;

  UCHAR* p = Body;
  if (!rsn) {
    std::memcpy(p, kWpaOui, kOuiLength);
    p[kOuiLength] = kWpaElementType;
    p += kOuiLength + 1;
  }
  // From here both forms have the same layout and differ in the OUI. Version 2, group 4, pairwise
  // 2 + 4, AKM 2 + 4 and capabilities 2 make the 20 bytes of RSN; the 6-byte WPA header replaces
  // the bare version and gives 24.
  p = PutLe16(p, kSecurityElementVersion);
  p = PutSuite(p, oui, group);
  p = PutLe16(p, 1);
  p = PutSuite(p, oui, pairwise);
  p = PutLe16(p, 1);
  p = PutSuite(p, oui, akm);
  // Needs CurrentBssid already set to the BSS being joined and its entry still in the ScanList;
  // otherwise the bit is sent as 0.
  const bool preAuth = Adapter->SupportPreAuth && SecCurrentBssOffersPreAuth(Adapter);
  p = PutLe16(p, preAuth ? kCapabilityPreAuth : 0);
  *Length = static_cast<USHORT>(p - Body);
  return kSecElementOk;
}

LONG SecParseWpaIe(const AdapterContext* Adapter, const UCHAR* Body, ULONG Length,
                   SecurityElementInfo* Info, BOOLEAN IsRsn, BOOLEAN Strict) {
  // A later failure leaves the fields filled so far, so the result must be tested before Info is
  // used, as MacCheckBssSecurity does.
  std::memset(Info, 0, sizeof *Info);
  const UCHAR* oui = IsRsn ? kRsnOui : kWpaOui;
  // For a full 24-byte WPA body Remaining goes 24, 18 after the header, 14 after the group suite,
  // 8 after one pairwise suite, 2 after one AKM suite, which leaves just the capabilities.
  Reader in{Body, Length};

  // 1. The header: WPA's OUI, type and version, or RSN's version.
  if (!IsRsn) {
    if (!in.Has(kWpaHeaderLength) || std::memcmp(in.Data, kWpaOui, kOuiLength) != 0 ||
        in.Data[kOuiLength] != kWpaElementType)
      return kSecElementMalformed;
    if (SecLoadLe16(in.Data + kOuiLength + 1) != kSecurityElementVersion) return kSecElementBadVersion;
    in.Skip(kWpaHeaderLength);
  } else {
    // Unlike WPA, an RSN version other than 1 is reported as malformed, not as
    // kSecElementBadVersion.
    if (!in.Has(kRsnHeaderLength) || in.Le16() != kSecurityElementVersion) return kSecElementMalformed;
    in.Skip(kRsnHeaderLength);
  }

  // 2-3. The group suite.
  if (!in.Has(kSuiteLength)) return kSecElementOk;
  if (std::memcmp(in.Data, oui, kOuiLength) != 0) return kSecElementMalformed;
  const UCHAR groupType = in.Data[kOuiLength];
  if (groupType > kMaxCipherSuiteType) return kSecElementBadGroup;
  Info->HasGroupSuite = 1;
  Info->GroupSuiteType = groupType;
  in.Skip(kSuiteLength);

  // 4-7. The pairwise suites: all of them must lie inside the element.
  if (!in.Has(kCountLength + kSuiteLength)) return kSecElementOk;
  const ULONG pairwiseCount = in.Le16();
  in.Skip(kCountLength);
  // The count is 16 bits wide, so the product is at most 4 * 65535 = 262140 and cannot overflow. A
  // count of 2 with 7 bytes left fails, as 8 are needed.
  if (pairwiseCount == 0 || !in.Has(kSuiteLength * pairwiseCount)) return kSecElementMalformed;
  for (ULONG i = 0; i < pairwiseCount; ++i) {
    const UCHAR* suite = in.Data + kSuiteLength * i;
    if (std::memcmp(suite, oui, kOuiLength) != 0) return kSecElementMalformed;
    // Cipher codes are compared, not suite types: with EncAlgorithm CipherWep either WEP type
    // matches. The first match ends the loop, so the OUIs of later suites are not looked at.
    if (SecSuiteTypeToCipher(suite[kOuiLength]) == Adapter->EncAlgorithm) {
      Info->PairwiseMatched = 1;
      Info->PairwiseSuiteType = suite[kOuiLength];
      break;
    }
  }
  // With EncAlgorithm CipherNone, an unknown type such as 9 also maps to CipherNone and matches
  // above; the range test rejects it, while type 0 (use group) passes.
  if (Strict && (!Info->PairwiseMatched || Info->PairwiseSuiteType > kMaxCipherSuiteType))
    return kSecElementNoPairwise;
  // The loop read through an index and left the reader at the first suite, so the whole list is
  // skipped wherever the match was.
  in.Skip(kSuiteLength * pairwiseCount);

  // 8. The AKM suites: the first one's type is checked, all must fit.
  if (!in.Has(kCountLength + kSuiteLength)) return kSecElementOk;
  const ULONG akmCount = in.Le16();
  in.Skip(kCountLength);
  if (akmCount == 0 || !in.Has(kSuiteLength * akmCount)) return kSecElementMalformed;
  if (std::memcmp(in.Data, oui, kOuiLength) != 0) return kSecElementMalformed;
  const UCHAR akmType = in.Data[kOuiLength];
  if (akmType > kMaxAkmSuiteType) return kSecElementBadAkm;
  Info->HasAkmSuite = 1;
  Info->AkmSuiteType = akmType;
  // Steps over the AKM suites that were not examined, since the capabilities come after the last
  // one.
  in.Skip(kSuiteLength * akmCount);

  // 9. The capabilities after the last AKM suite.
  if (in.Has(kCountLength)) Info->PreAuthentication = (in.Data[0] & kCapabilityPreAuth) ? 1 : 0;
  return kSecElementOk;
}

ULONG SecGetRxCipher(const AdapterContext* Adapter, const UCHAR* Header) {
  if (Header[kAddress1Offset] & kGroupAddressBit) {
    if (Adapter->WpaEnabled) return Adapter->GroupCipher;
    return (Adapter->DataEncAlg == kDataEncWep40 || Adapter->DataEncAlg == kDataEncWep104)
               ? CipherWep
               : CipherNone;
  }
  // Unicast frames use the pairwise cipher whatever the WPA flag says.
  return Adapter->EncAlgorithm;
}

void SecQueryCapability(const AdapterContext* Adapter, Ndis80211Capability* Capability,
                        ULONG* Length) {
  (void)Adapter;
  std::memset(Capability, 0, sizeof *Capability);
  Capability->Length = sizeof *Capability;
  Capability->Version = kCapabilityVersion;
  Capability->NoOfPMKIDs = kCapabilityPmkids;
  Capability->NoOfAuthEncryptPairsSupported = kCapabilityPairs;
  // The loops below write 2 * 2 + 5 * 2 = 14 pairs through this pointer without a bound, so a mode
  // added to either needs kCapabilityPairs raised with it, and the asserted record size changed.
  Ndis80211AuthenticationEncryption* pair = Capability->AuthenticationEncryptionSupported;
  for (ULONG mode : {kAuthOpen, kAuthShared}) {
    *pair++ = {mode, kEncryptionDisabled};
    *pair++ = {mode, kEncryptionWepEnabled};
  }
  for (ULONG mode : {kAuthWpa, kAuthWpaPsk, kAuthWpaNone, kAuthWpa2, kAuthWpa2Psk}) {
    *pair++ = {mode, kEncryptionTkip};
    *pair++ = {mode, kEncryptionAes};
  }
  *Length = sizeof *Capability;
}

BOOLEAN SecCurrentBssOffersPreAuth(const AdapterContext* Adapter) {
  BOOLEAN offers = FALSE;
  // Keeps the walk inside the array should the count exceed its size.
  const ULONG entries = Adapter->ScanListCount <= kBssListEntries ? Adapter->ScanListCount : kBssListEntries;
  for (ULONG i = 0; i < entries; ++i) {
    const BssDescriptor& e = Adapter->ScanList[i];
    // No break after a match, so a later duplicate overrides an earlier one; without a match the
    // answer stays FALSE.
    if (std::memcmp(e.Bssid, Adapter->CurrentBssid, sizeof e.Bssid) == 0)
      offers = e.PreAuthentication ? TRUE : FALSE;
  }
  return offers;
}
