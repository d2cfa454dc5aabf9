// The WPA element (vendor element 0xDD, OUI 00-50-F2, type 1, version 1)
// and the RSN element (element 0x30, version 1, OUI 00-0F-AC): the body of
// the station's own element, the parser of a peer's element, the mappings
// between the driver's cipher codes and the suite types, the cipher of a
// received frame, and the OID_802_11_CAPABILITY record. Bodies only: the
// caller adds the element ID and length byte.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr UCHAR kWpaElementId = 0xDD;
inline constexpr UCHAR kRsnElementId = 0x30;
inline constexpr UCHAR kWpaOui[3] = {0x00, 0x50, 0xF2};
inline constexpr UCHAR kRsnOui[3] = {0x00, 0x0F, 0xAC};
inline constexpr UCHAR kWpaElementType = 1;
inline constexpr USHORT kSecurityElementVersion = 1;

// Cipher suite types and AKM suite types; 0xFF for a code without a suite.
enum SuiteTypeValue : UCHAR {
  SuiteUseGroup = 0,
  SuiteWep40 = 1,
  SuiteTkip = 2,
  SuiteWrap = 3,
  SuiteCcmp = 4,
  SuiteWep104 = 5,
  SuiteNone = 0xFF,
};
inline constexpr UCHAR kAkm8021X = 1;
inline constexpr UCHAR kAkmPsk = 2;

// The own element: the largest body the adapter keeps (the body built here
// is 24 bytes for WPA and 20 for RSN, 18 more with a PMKID).
inline constexpr USHORT kOwnElementBufferBytes = 264;
inline constexpr USHORT kWpaBodyLength = 24;
inline constexpr USHORT kRsnBodyLength = 20;

// SecBuildWpaIe and SecParseWpaIe results.
inline constexpr LONG kSecElementOk = 0;
inline constexpr LONG kSecElementNoSuite = -1;      // builder: a code without a suite type
inline constexpr LONG kSecElementMalformed = -3;    // short, wrong OUI or element type, bad count
inline constexpr LONG kSecElementBadGroup = -4;     // group suite type above 5
inline constexpr LONG kSecElementNoPairwise = -5;   // strict: no pairwise suite matches
inline constexpr LONG kSecElementBadAkm = -6;       // first AKM suite type above 2
inline constexpr LONG kSecElementBadVersion = -7;   // WPA version not 1

// The cipher code's suite type: code 0 -> 1 with DataEncAlg 2, 5 with
// DataEncAlg 3, else 0xFF; 2, 3, 4 -> themselves; any other code -> 0xFF.
UCHAR SecCipherToSuiteType(const AdapterContext* Adapter, ULONG Code);
// The suite type's cipher code: 1 and 5 -> 0 (WEP); 2, 3, 4 -> themselves;
// any other type (0 included) -> 6 (none).
ULONG SecSuiteTypeToCipher(UCHAR Type);
// The AKM suite type of AuthentAlg: WPA and WPA2 -> 1 (802.1X); WPA-PSK,
// WPA-None and WPA2-PSK -> 2 (pre-shared key); anything else -> 0xFF.
UCHAR SecAuthModeToAkmType(const AdapterContext* Adapter);

// Builds the own element body into `Body` (at least kWpaBodyLength bytes):
// the RSN body with the WPA2 flag, else the WPA body; one pairwise and one
// AKM suite; the pre-authentication bit from SupportPreAuth and the current
// BSS. kSecElementOk and the length written; kSecElementNoSuite and length 0
// when a cipher code or the authentication mode has no suite type (such an
// element would be malformed, so none is sent).
LONG SecBuildWpaIe(const AdapterContext* Adapter, UCHAR* Body, USHORT* Length);

// What the parser learned of a peer's element. The parser only reports:
// the join, never the scan, takes the group cipher from GroupSuiteType.
struct SecurityElementInfo {
  UCHAR HasGroupSuite;
  UCHAR GroupSuiteType;
  UCHAR PairwiseMatched;     // a pairwise suite names EncAlgorithm
  UCHAR PairwiseSuiteType;   // the matching suite's type
  UCHAR HasAkmSuite;
  UCHAR AkmSuiteType;        // the first AKM suite's type
  UCHAR PreAuthentication;   // bit 0 of the capabilities
};

// Parses a peer's element body of `Length` bytes (WPA, or RSN when IsRsn),
// never reading past it; `Info` is cleared first and then filled. Missing
// trailing fields are acceptable (kSecElementOk); a count whose suites do
// not fit the element is kSecElementMalformed. Strict: no pairwise suite
// naming EncAlgorithm is kSecElementNoPairwise.
LONG SecParseWpaIe(const AdapterContext* Adapter, const UCHAR* Body, ULONG Length,
                   SecurityElementInfo* Info, BOOLEAN IsRsn, BOOLEAN Strict);

// The cipher code to decrypt a received frame with; `Header` holds at least
// the MAC header through address 1. Group-addressed frames: the group
// cipher with the WPA flag; otherwise 0 (WEP) with DataEncAlg 2 or 3, else
// 6. Any other frame: EncAlgorithm.
ULONG SecGetRxCipher(const AdapterContext* Adapter, const UCHAR* Header);

// NDIS_802_11_CAPABILITY: the PMKIDs kept and the authentication and
// encryption pairs supported.
struct Ndis80211AuthenticationEncryption {
  ULONG AuthenticationModeSupported;
  ULONG EncryptionStatusSupported;
};
inline constexpr ULONG kCapabilityPairs = 14;
struct Ndis80211Capability {
  ULONG Length;
  ULONG Version;
  ULONG NoOfPMKIDs;
  ULONG NoOfAuthEncryptPairsSupported;
  Ndis80211AuthenticationEncryption AuthenticationEncryptionSupported[kCapabilityPairs];
};
static_assert(sizeof(Ndis80211AuthenticationEncryption) == 8);
static_assert(sizeof(Ndis80211Capability) == 128);
static_assert(offsetof(Ndis80211Capability, AuthenticationEncryptionSupported) == 16);

// Fills the capability record; `Length` receives 128.
void SecQueryCapability(const AdapterContext* Adapter, Ndis80211Capability* Capability,
                        ULONG* Length);

// TRUE when the scan list's entry for the current BSSID has its
// pre-authentication flag set (the last such entry counts).
BOOLEAN SecCurrentBssOffersPreAuth(const AdapterContext* Adapter);
