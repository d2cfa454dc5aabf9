// The one meaning of a profile's security codes (`nAuthMode`,
// `nEncryption` of WirelessProfile) and of a surveyed network's classes
// (the same fields of NetworkEntry): what the library joins, what the
// profile store keeps, what the survey reports and what Tamsoview's
// profile dialogs write all read these codes alike.
//
// Authentication:
//   0 open system, 1 shared key (both with or without WEP),
//   2 802.1X with WEP keys, 3 WPA with 802.1X, 4 WPA with a pre-shared key,
//   5 WPA2 with 802.1X, 6 CCKM (not joined by this library),
//   7 WPA2 with a pre-shared key.
// Encryption: 0 none, 1 WEP, 2 TKIP, 3 AES, 4 AES (CCMP; the survey's).
//
// The survey's class 1 says only that the network uses privacy without a
// WPA or RSN element; it does not say which WEP authentication the access
// point wants, so a profile made for such a network starts with open
// system authentication (NewProfileAuthFor).
#pragma once

#include <cstdint>

namespace security_codes {

inline constexpr int32_t kAuthOpen = 0;
inline constexpr int32_t kAuthShared = 1;
inline constexpr int32_t kAuth8021x = 2;
inline constexpr int32_t kAuthWpa = 3;
inline constexpr int32_t kAuthWpaPsk = 4;
inline constexpr int32_t kAuthWpa2 = 5;
inline constexpr int32_t kAuthCckm = 6;
inline constexpr int32_t kAuthWpa2Psk = 7;

inline constexpr int32_t kCipherNone = 0;
inline constexpr int32_t kCipherWep = 1;
inline constexpr int32_t kCipherTkip = 2;
inline constexpr int32_t kCipherAes = 3;
inline constexpr int32_t kCipherCcmp = 4;

constexpr bool IsWepAuth(int32_t auth) { return auth == kAuthOpen || auth == kAuthShared; }
constexpr bool IsPreSharedKey(int32_t auth) { return auth == kAuthWpaPsk || auth == kAuthWpa2Psk; }
constexpr bool Is8021x(int32_t auth) {
  return auth == kAuth8021x || auth == kAuthWpa || auth == kAuthWpa2 || auth == kAuthCckm;
}
constexpr bool IsRsn(int32_t auth) { return auth == kAuthWpa2 || auth == kAuthWpa2Psk; }
constexpr bool IsAes(int32_t cipher) { return cipher == kCipherAes || cipher == kCipherCcmp; }

// The authentication a new profile for a surveyed network starts with.
constexpr int32_t NewProfileAuthFor(int32_t surveyClass) {
  return surveyClass == kAuthShared ? kAuthOpen : surveyClass;
}

// Whether a profile's security is one the surveyed network can use: the
// same authentication (either WEP one, or 802.1X with its dynamic WEP
// keys, for a WEP network) and the same cipher (either AES code for AES).
constexpr bool FitsNetwork(int32_t auth, int32_t cipher, int32_t surveyClass, int32_t surveyCipher) {
  const bool sameCipher = cipher == surveyCipher || (IsAes(cipher) && IsAes(surveyCipher));
  if (surveyCipher == kCipherNone) return cipher == kCipherNone;
  if (surveyClass == kAuthShared || surveyClass == kAuthOpen)
    return (IsWepAuth(auth) || auth == kAuth8021x) && sameCipher;
  return auth == surveyClass && sameCipher;
}

// Records stored before the codes were settled: Tamsoview's profile
// dialogs wrote WPA with a pre-shared key as 2 and WPA2 with one as 3,
// which the library read as 802.1X. Such a record carries no EAP method
// (the dialogs cleared it), which no 802.1X profile can do without; it is
// read as the pre-shared-key kind it was made for. True when changed.
inline bool MigrateStoredCodes(int32_t* auth, int32_t eapMethod) {
  if (eapMethod != 0) return false;
  if (*auth == 2) *auth = kAuthWpaPsk;
  else if (*auth == 3) *auth = kAuthWpa2Psk;
  else return false;
  return true;
}

}  // namespace security_codes
