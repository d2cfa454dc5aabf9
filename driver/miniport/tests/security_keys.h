// The keys of the security tests as the key OIDs take them, with the
// settings of each cipher (authentication mode, encryption status) and the
// key as tshark's decryption table names it; the access point's script
// keyed the same.
#pragma once

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "driver/miniport/tests/air_packets.h"
#include "driver/miniport/tests/oid_request.h"
#include "machine/air/testing/cipher_scripts.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace miniport_testing {

struct CipherCase {
  const char* name;
  ULONG authenticationMode;  // NDIS_802_11_AUTHENTICATION_MODE
  ULONG encryptionStatus;    // NDIS_802_11_ENCRYPTION_STATUS
  NDIS_OID oid;              // ADD_WEP or ADD_KEY
  std::string key;           // hex, as security_frames.py has it
  const char* tsharkKind;    // "wep" or "tk"
};

inline const CipherCase kCipherCases[] = {
    {"wep40", 0, 0, OID_802_11_ADD_WEP, "0102030405", "wep"},
    {"wep104", 0, 0, OID_802_11_ADD_WEP, "a1a2a3a4a5a6a7a8a9aaabacad", "wep"},
    {"tkip", 4, 4, OID_802_11_ADD_KEY,
     "00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210", "tk"},
    {"ccmp", 7, 6, OID_802_11_ADD_KEY, "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf", "tk"},
};

inline void PrintTo(const CipherCase& c, std::ostream* os) { *os << c.name; }

inline std::vector<UCHAR> FromHex(const std::string& hex) { return machine::air::testing::HexBytes(hex); }

// The access point's script keyed as the case says: WEP under key 0, or
// TKIP or CCMP with the case's key as pairwise and group key.
inline void ScriptKeys(machine::air::PeerScript& s, const CipherCase& c) {
  if (c.oid == OID_802_11_ADD_WEP) {
    machine::air::testing::ScriptWep(s, FromHex(c.key));
    return;
  }
  const auto cipher = std::string(c.name) == "tkip" ? machine::air::PeerCipher::kTkip : machine::air::PeerCipher::kCcmp;
  machine::air::testing::ScriptWpa(s, cipher, FromHex(c.key), FromHex(c.key));
}

// The case's authentication mode and encryption status through their
// OIDs; the statuses, each expected NDIS_STATUS_SUCCESS.
inline std::vector<NDIS_STATUS> SetCipherModes(NDIS_HANDLE miniport, const CipherCase& c) {
  return {Set(miniport, OID_802_11_AUTHENTICATION_MODE, UlongBytes(c.authenticationMode)).status,
          Set(miniport, OID_802_11_WEP_STATUS, UlongBytes(c.encryptionStatus)).status};
}

// The case's key through its OID: WEP as the transmit key 0, a WPA key as
// the pairwise key of the access point Bssid.
inline NDIS_STATUS AddKey(NDIS_HANDLE miniport, const CipherCase& c, const UCHAR* Bssid) {
  const std::vector<UCHAR> key = FromHex(c.key);
  const ULONG length = static_cast<ULONG>(key.size());
  std::vector<UCHAR> record;
  if (c.oid == OID_802_11_ADD_WEP) {
    record.resize(12 + key.size());
    const ULONG fields[3] = {static_cast<ULONG>(record.size()), 0x80000000, length};
    std::memcpy(record.data(), fields, sizeof fields);
    std::memcpy(record.data() + 12, key.data(), key.size());
  } else {
    record.assign(32 + key.size(), 0);
    const ULONG fields[3] = {static_cast<ULONG>(record.size()), 0xC0000000, length};
    std::memcpy(record.data(), fields, sizeof fields);
    std::memcpy(record.data() + 12, Bssid, 6);
    std::memcpy(record.data() + 32, key.data(), key.size());
  }
  return Set(miniport, c.oid, record).status;
}

// Both: the modes, then the key. Returns the statuses joined.
inline std::vector<NDIS_STATUS> InstallKey(NDIS_HANDLE miniport, const CipherCase& c, const UCHAR* Bssid) {
  std::vector<NDIS_STATUS> statuses = SetCipherModes(miniport, c);
  statuses.push_back(AddKey(miniport, c, Bssid));
  return statuses;
}

}  // namespace miniport_testing
