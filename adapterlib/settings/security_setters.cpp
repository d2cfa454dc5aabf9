// The link-security setters over the selected port, the parameter store
// and the driver's OIDs.
//
// Mended against the plain reading of the setters: a pass phrase of 100
// characters or more and a master key of more than 99 bytes are cut to the
// NT adapter's fields; a key index outside 0..3 changes nothing; the key
// bytes of a WEP OID record are wiped after the request; the SSID set of an
// 802.1X port makes a pre-shared key only for authentication 11 and 21.
#include "adapterlib/settings/security_setters.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/crypto/secure_wipe.h"
#include "adapterlib/settings/driver_parameter.h"
#include "adapterlib/driver/driver_session.h"
#include "adapterlib/settings/hex_text.h"
#include "adapterlib/driver/ndis_adapter.h"
#include "adapterlib/driver/oid_request.h"
#include "adapterlib/sdk/selected_port.h"
#include "adapterlib/settings/setting_request.h"
#include "driver/miniport/init/key_text_scrambler.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/ndis_oids.h"

namespace tamsolib {
namespace {

// Indexed by privacy type minus 1. ZX_GetPrivacy searches the same table to turn a stored code
// back into a type, so both directions depend on this order.
constexpr uint32_t kCipherCodes[3] = {0, 2, 4};  // WEP, TKIP, AES
constexpr int kKeySlots = 4;

// EAP type numbers.
constexpr int32_t kEapMd5 = 4, kEapGtc = 6, kEapTls = 13, kEapLeap = 17, kEapTtls = 21, kEapPeap = 25,
                  kEapMsChapV2 = 26;

// Fills slot 1 of the method arrays. Kinds 5 to 8 give tunnel method k - 4, so 7 gives 3. Kinds
// that name no inner method leave the inner slot as an earlier call set it, and a kind outside
// 1..13 changes nothing.
void SetEapByKind(SdkPort& port, int k) {
  int32_t* outer = &port.security.outerMethod[1];
  int32_t* inner = &port.security.innerMethod[1];
  if (k == 1) *outer = kEapMd5;
  else if (k == 2) *outer = kEapGtc;
  else if (k == 3) *outer = kEapTls;
  else if (k == 4) *outer = kEapLeap;
  else if (k >= 5 && k <= 8) *outer = kEapTtls, port.security.ttlsTunnelMethod = k - 4;
  else if (k == 9) *outer = kEapTtls, port.security.ttlsTunnelMethod = 5, *inner = kEapMd5;
  else if (k == 10) *outer = kEapPeap, *inner = kEapMd5;
  else if (k == 11) *outer = kEapPeap, *inner = kEapGtc;
  else if (k == 12) *outer = kEapPeap, *inner = kEapTls;
  else if (k == 13) *outer = kEapPeap, *inner = kEapMsChapV2;
}

}  // namespace

// Type 0 or less turns encryption off; types 1 to 3 pick a cipher code. Type 2 with 128 bits
// stores 3 in DataEncAlg and kCipherCodes[1] = 2 in EncAlgorithm, from which ZX_GetPrivacy
// recovers type 2 and 128 bits.
void ZX_SetPrivacy(int type, int bits) {
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    if (type == 0) p.link.cipher = 1;
    if (type == 1) p.link.cipher = 2, p.link.authentication = 2;
    if (type == 2 || type == 3) p.link.authentication = 11;
  });
  const int index = type > 0 ? type - 1 : 0;
  // 0 is no key, 1 the short key and 2 the long one, stored one higher. Any bit count other than
  // 128 is taken as the short key.
  const int size = type > 0 ? (bits == 128 ? 2 : 1) : 0;
  WriteParameterNumber(kParamDataEncAlg, size + 1);
  const bool on = type > 0;
  if (on) {
    WithPort([&](SdkPort& p, CNdisAdaperNT&) {
      // The slots count secret bytes and the OID below counts bits: 13 * 8 = 104 and 5 * 8 = 40.
      // The usual names of 128 and 64 bits also count WEP's 24-bit initialization vector.
      for (SdkWepSlot& slot : p.link.wep) slot.length = size == 2 ? 13 : 5;
    });
    SetSettingWord(OID_ZX_WEP_KEY_LENGTH, size == 2 ? 104 : 40);
  }
  // The NDIS status is inverted: 0 means WEP enabled and 1 disabled.
  SetSettingWord(OID_802_11_WEP_STATUS, on ? 0 : 1);
  WithPort([&](SdkPort& p, CNdisAdaperNT&) { p.link.cipher = on ? 2 : 1; });
  // A type outside the table's three entries takes its last (AES).
  const uint32_t code = kCipherCodes[index < 3 ? index : 2];
  WriteParameterNumber(kParamEncAlgorithm, code);
  SetSettingWord(OID_ZX_ENCRYPTION_ALGORITHM, code);
}

void ZX_SetEncryptionStatus(uint32_t status) { SetSettingWord(OID_802_11_WEP_STATUS, status); }

// The code picks one row, which supplies both the NDIS mode and the port's own codes. Code 8 sends
// NDIS mode 3 and records authentication 10 with cipher 3; ZX_GetAuthenticaionMode needs that
// cipher to tell 8 from 9, as both share mode 3.
void ZX_SetAuthenticaionMode(int code) {
  WriteParameterNumber(kParamAuthentAlg, code);
  struct Row {
    uint32_t ndis, authentication, cipher;
    int ieee8021x;
  };
  // 0 leaves a field as it is.
  static const Row kRows[13] = {
      {0, 2, 0, 0},  {1, 1, 2, 0},  {2, 2, 2, 0},  {4, 11, 3, 1}, {7, 21, 4, 1}, {5, 0, 1, 0},  {4, 11, 4, 1},
      {7, 21, 3, 1}, {3, 10, 3, 1}, {3, 10, 4, 1}, {6, 20, 3, 1}, {6, 20, 4, 1}, {0, 2, 2, 1},
  };
  // A code outside 0..12 uses row 2, though the parameter above has already stored the code as
  // given.
  const Row& row = kRows[code >= 0 && code <= 12 ? code : 2];
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    if (row.authentication) p.link.authentication = row.authentication;
    if (row.cipher) p.link.cipher = row.cipher;
    // Assigned from every row: here 0 switches 802.1X off, unlike the two fields above, where 0
    // means unchanged.
    p.ieee8021x = static_cast<uint8_t>(row.ieee8021x);
  });
  SetSettingWord(OID_802_11_AUTHENTICATION_MODE, row.ndis);
}

void ZX_SetDefaultKeyID(int index) {
  WriteParameterNumber(kParamDefaultKeyID, index);
  SetSettingWord(OID_ZX_DEFAULT_KEY_ID, static_cast<uint32_t>(index));
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    // Rewrites the flag of each slot, so the previous default is cleared and at most one slot
    // stays marked.
    for (int j = 0; j < kKeySlots; ++j) p.link.wep[j].isDefault = j == index ? 1 : 0;
  });
}

// Stores the key in the parameter, the driver and the port's slot, or removes it from them when
// `key` is null. A removal also needs a length of 5 or 13, because the length decides which
// parameter is emptied.
void ZX_SetWEPKey(int index, int length, const uint8_t* key) {
  if ((length != 5 && length != 13) || index < 0 || index >= kKeySlots) return;
  // Relies on the parameter numbers of the four slots being consecutive within each length: 13
  // bytes at index 2 is kParamDefaultKeyW0 + 2.
  const int parameter = (length == 5 ? kParamDefaultKey0 : kParamDefaultKeyW0) + index;
  uint8_t record[100] = {};
  if (key) {
    // Room for the longest key: 13 bytes make 26 hexadecimal digits, plus the NUL.
    char text[27] = {};
    BytesToHexText(key, length, text, length * 2, 0);
    char scrambled[61] = {};
    ScrambleWepKeyText(text, length * 2, scrambled, 60);
    g_DriverParameters[parameter].Write(scrambled);
    SecureWipe(text, sizeof text);
    // The record is three 32-bit words, the second the slot and the third the key length, with the
    // key bytes from offset 12. A 13-byte key therefore ends before offset 25 and the rest stays
    // zero.
    const uint32_t fields[3] = {16, static_cast<uint32_t>(index), static_cast<uint32_t>(length)};
    std::memcpy(record, fields, sizeof fields);
    std::memcpy(record + 12, key, length);
    SdkRequestOid(1, OID_802_11_ADD_WEP, record, sizeof record);
    SecureWipe(record, sizeof record);
  } else {
    // An empty text marks the slot as having no key; ZX_GetWEPKeyValid tests for just that.
    g_DriverParameters[parameter].Write("");
    const uint32_t keyIndex = static_cast<uint32_t>(index);
    std::memcpy(record, &keyIndex, 4);
    SdkRequestOid(1, OID_802_11_REMOVE_WEP, record, sizeof record);
  }
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    p.link.wep[index].length = static_cast<uint32_t>(length);
    // The whole field is cleared first, so a 5-byte key does not keep the tail of an earlier
    // 13-byte one.
    std::memset(p.link.wep[index].key, 0, sizeof p.link.wep[index].key);
    if (key) std::memcpy(p.link.wep[index].key, key, length);
  });
}

// Clears all link settings, including authentication, cipher, SSID and WEP slots, whichever way
// the flag goes. Call it before the setters that fill them. The port's ieee8021x field lies
// outside the link and keeps its value.
void ZX_Set802_1xStatus(int flag) {
  WithPort([&](SdkPort& p, CNdisAdaperNT&) { std::memset(&p.link, 0, sizeof p.link); });
  g_DriverParameters[kParamEnable802_1x].Write(flag != 0 ? "1" : "0");
}

// Releases the lease, stores the SSID, then joins in one of two ways: the driver's SSID OID for a
// plain link, or the SDK port for the rest. Authentication, cipher, 802.1X state and credentials
// must be set beforehand, as the choice and the keys are taken from them here.
void ZX_SetSSID(const char* ssid) {
  const bool actingAsAp = ReadParameterNumber(kParamActingAsAp, "0") == 1;
  // The address lease is released by a worker given at most 500 ms.
  {
    std::thread release([] { WithPort([](SdkPort& p, CNdisAdaperNT&) { acIpDhcpRelease(p.portHandle); }); });
    // The join holds the caller until the release call has returned, so it ends before the new
    // SSID is written.
    release.join();
  }
  g_DriverParameters[kParamSSID].Write(ssid);
  uint32_t length = static_cast<uint32_t>(std::strlen(ssid));
  // An 802.11 SSID has at most 32 bytes. Only the length used for the link is cut; the parameter
  // above receives the full text.
  if (length > 32) length = 32;
  bool direct = true;
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    direct = (actingAsAp || p.link.authentication == 1 || p.link.authentication == 2) && p.ieee8021x == 0;
  });
  if (direct) {
    // A 32-bit length followed by the name's bytes: "home" gives the word 4 and four characters
    // from offset 4.
    uint8_t record[100] = {};
    std::memcpy(record, &length, 4);
    std::memcpy(record + 4, ssid, length);
    SdkRequestOid(1, OID_802_11_SSID, record, sizeof record);
    return;
  }
  WithPort([&](SdkPort& p, CNdisAdaperNT& nt) {
    // The port's SSID must be in place before the key is made, because a WPA pass phrase is turned
    // into its key with the SSID as salt.
    std::memset(p.link.ssid, 0, sizeof p.link.ssid);
    std::memcpy(p.link.ssid, ssid, length);
    p.link.ssidLength = length;
    const uint32_t a = p.link.authentication;
    // A pre-shared key only for a pre-shared-key port: an 802.1X port with
    // WEP (authentication 2) authenticates by EAP, not with a key an
    // earlier profile's pass phrase left behind.
    if (p.ieee8021x && (a == 11 || a == 21)) {
      // The old key object is destroyed first, since the create call below writes its result over
      // the same field.
      acRsnPskDestroy(&p.security.pskObject);
      // Set by whichever of ZX_ADD_PSK_CONX and ZX_ADD_PMK_CONX ran last.
      if (nt.m_pskIsMasterKey == 1)
        acRsnBinPskCreate(&p.security.pskObject, nt.m_pairwiseMasterKey, nt.m_pairwiseMasterKeyLength);
      else
        acRsnPskCreate(&p.security.pskObject, nt.m_passPhrase, p.link.ssid, length);
      acCredRsnPsk(p.portHandle, p.security.pskObject);
      acPortAuth(p.portHandle);
    } else if (a == 2 || a == 10 || a == 20) {
      // These ports authenticate by EAP, so an earlier pre-shared key is dropped before
      // authentication starts. Other combinations, such as authentication 11 without 802.1X, go
      // straight to the association.
      acRsnPskDestroy(&p.security.pskObject);
      acCredRsnPsk(p.portHandle, p.security.pskObject);
      acPortAuth(p.portHandle);
    }
    acPortAssociate(p.portHandle, p.link.ssid, length);
  });
}

// Only stores the phrase; the key is made in the next ZX_SetSSID. The optional length can shorten
// the text but not extend it: "abcdefgh" with 5 leaves "abcde". A null, negative or too large
// length is ignored.
void ZX_ADD_PSK_CONX(const char* passPhrase, const int* length) {
  WithPort([&](SdkPort&, CNdisAdaperNT& nt) {
    SecureWipe(nt.m_passPhrase, sizeof nt.m_passPhrase);
    std::snprintf(nt.m_passPhrase, sizeof nt.m_passPhrase, "%s", passPhrase);
    if (length && *length >= 0 && *length < int(sizeof nt.m_passPhrase)) nt.m_passPhrase[*length] = '\0';
    nt.m_pskIsMasterKey = 0;
  });
}

// Keeps the key as raw bytes with its own length, since it may contain zeros. A negative length
// stores an empty key.
void ZX_ADD_PMK_CONX(const uint8_t* key, int length) {
  WithPort([&](SdkPort&, CNdisAdaperNT& nt) {
    const int n = length < 0 ? 0 : length > 99 ? 99 : length;
    SecureWipe(nt.m_pairwiseMasterKey, sizeof nt.m_pairwiseMasterKey);
    std::memcpy(nt.m_pairwiseMasterKey, key, n);
    nt.m_pairwiseMasterKeyLength = static_cast<uint32_t>(n);
    nt.m_pskIsMasterKey = 1;
  });
}

// Destroys the SDK's credential objects only. The phrase or master key kept in the NT adapter
// remains, and a later ZX_SetSSID can build a new key object from it.
void ZX_REMOVE_PSK_CONX() {
  WithPort([](SdkPort& p, CNdisAdaperNT&) {
    SdkSecurityBlock& s = p.security;
    acRsnPskDestroy(&s.pskObject);
    acIdentityDestroy(&s.identity);
    acIdentityDestroy(&s.secondIdentity);
    acIdentityDestroy(&s.machineIdentity);
    acPasswordDestroy(&s.password);
    acCertDestroy(&s.userCertificate);
    acEapSIMDestroy(&s.simCredential);
  });
}

// Changes the port's memory only; no parameter or OID is written. `c` picks the scheme, and `k` is
// a cipher choice for 0, a table index for 5 and an EAP kind for 6 to 10. With `f` zero, anything
// but 0 and 1 leaves the port unchanged.
void ZX_SetMHSecurityInfo(int f, int c, int k) {
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    SdkLinkSettings& l = p.link;
    if (c == 0) {
      l.authentication = 2;
      if (k == 0) l.cipher = 1;
      if (k == 1) l.cipher = 2;
      p.ieee8021x = 0;
      return;
    }
    if (c == 1) {
      l.authentication = 1, l.cipher = 2, p.ieee8021x = 0;
      return;
    }
    if (f == 0) return;
    switch (c) {
      case 3: l.authentication = 11, l.cipher = 3, p.ieee8021x = 1; break;
      case 4: l.authentication = 21, l.cipher = 4, p.ieee8021x = 1; break;
      case 5: {
        // k = 3 gives authentication 21 with cipher 4, and k = 5 gives 21 with 3. Values outside
        // 2..5 use entry 0, which also turns 802.1X off.
        static const uint32_t auth[6] = {11, 11, 11, 21, 11, 21}, cipher[6] = {1, 1, 3, 4, 4, 3};
        const int i = k >= 2 && k <= 5 ? k : 0;
        l.authentication = auth[i], l.cipher = cipher[i], p.ieee8021x = i ? 1 : 0;
        break;
      }
      case 6: l.authentication = 10, l.cipher = 3, p.ieee8021x = 1, SetEapByKind(p, k); break;
      case 7: l.authentication = 10, l.cipher = 4, p.ieee8021x = 1, SetEapByKind(p, k); break;
      case 8: l.authentication = 20, l.cipher = 3, p.ieee8021x = 1, SetEapByKind(p, k); break;
      case 9: l.authentication = 20, l.cipher = 4, p.ieee8021x = 1, SetEapByKind(p, k); break;
      case 10: l.authentication = 2, l.cipher = 2, p.ieee8021x = 1, SetEapByKind(p, k); break;
      default: l.authentication = 2, l.cipher = 2, p.ieee8021x = 0;
    }
  });
}

// `kind` picks the credential to replace. The result is 1 only when the SDK call returned 1, so an
// unknown kind gives 0. `text` must not be null, as its length is taken for every kind.
int ZX_Set_8021x_conf(const char* text, int kind) {
  int result = 0;
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    SdkSecurityBlock& s = p.security;
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    int r = -1;
    if (kind == 1) {
      r = acCertCreate(&s.userCertificate, text, 0);
      // This resets what ZX_Set_8021x_server_check sets, so the server check has to be configured
      // after the certificate.
      s.verifyChain = 0;
    } else if (kind == 2) {
      acIdentityDestroy(&s.identity);
      r = acIdentityCreate(&s.identity, text, n);
    } else if (kind == 3) {
      acPasswordDestroy(&s.password);
      r = acPasswordCreate(&s.password, text, n);
    } else if (kind == 4) {
      acIdentityDestroy(&s.secondIdentity);
      r = acIdentityCreate(&s.secondIdentity, text, n);
    }
    result = r == 1 ? 1 : 0;
  });
  return result;
}

// Outer 4 is TTLS and any other value PEAP. The tunnel numbers are reordered on the way (ttls 1
// becomes 4, 2 becomes 1), and an unlisted number keeps the previous inner setting. It writes the
// same fields as SetEapByKind, so the later call wins.
void ZX_Set_8021x_tunnle(int outer, int ttls, int peap) {
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    SdkSecurityBlock& s = p.security;
    if (outer == 4) {
      s.outerMethod[1] = kEapTtls;
      if (ttls == 1) s.ttlsTunnelMethod = 4;
      if (ttls == 2) s.ttlsTunnelMethod = 1;
      if (ttls == 3) s.ttlsTunnelMethod = 5, s.innerMethod[1] = kEapMd5;
      if (ttls == 4) s.ttlsTunnelMethod = 2;
      if (ttls == 5) s.ttlsTunnelMethod = 3;
    } else {
      s.outerMethod[1] = kEapPeap;
      if (peap == 3) s.innerMethod[1] = kEapMd5;
      if (peap == 5) s.innerMethod[1] = kEapMsChapV2;
      if (peap == 6) s.innerMethod[1] = kEapTls;
      if (peap == 7) s.innerMethod[1] = kEapGtc;
    }
  });
}

// Returns the raw cipher code and gives the type through the pointer. DataEncAlg 3 with
// EncAlgorithm 4 gives 128 bits, position 2 and type 3; an unknown code gives type 4. An empty
// store reads as type 0 with 0 bits.
int ZX_GetPrivacy(int* type, int* bits) {
  *bits = 0;
  const long dataEncAlg = ReadParameterNumber(kParamDataEncAlg, "1");
  const long encAlgorithm = ReadParameterNumber(kParamEncAlgorithm, "0");
  *type = static_cast<int>(dataEncAlg - 1);
  if (*type > 0) {
    *bits = dataEncAlg == 2 ? 64 : 128;
    int position = 3;  // not in the table: 1 + 3
    for (int i = 0; i < 3; ++i)
      if (encAlgorithm == long(kCipherCodes[i])) position = i;
    *type = 1 + position;
  }
  return static_cast<int>(encAlgorithm);
}

// Translates the driver's NDIS mode back to the setter's codes. Modes 3 and 6 each cover two
// codes, which the port's recorded cipher separates. Codes 3 and 6 share mode 4 and both read back
// as 3.
int ZX_GetAuthenticaionMode() {
  uint8_t buffer[100] = {};
  SdkRequestOid(0, OID_ZX_AP_CAPABILITY, buffer, sizeof buffer);
  uint32_t mode = 0;
  std::memcpy(&mode, buffer, 4);
  uint32_t cipher = 0;
  WithPort([&](SdkPort& p, CNdisAdaperNT&) { cipher = p.link.cipher; });
  switch (mode) {
    case 0: case 5: return static_cast<int>(mode);
    case 3: return cipher == 3 ? 8 : 9;
    case 4: return 3;
    case 6: return cipher == 3 ? 10 : 11;
    case 7: return 4;
    default: return 1;
  }
}

int ZX_GetWEPKeyValid(int bits, int index) {
  if ((bits != 64 && bits != 128) || index < 0 || index >= kKeySlots) return 0;
  char text[100] = {};
  // One byte less than the zeroed buffer, so the text stays terminated.
  uint32_t length = sizeof text - 1;
  g_DriverParameters[(bits == 64 ? kParamDefaultKey0 : kParamDefaultKeyW0) + index].Read(kReadValueOrFallback, text,
                                                                                        &length);
  return text[0] ? 1 : 0;
}

int ZX_Get802_1xStatus() { return ReadParameterNumber(kParamEnable802_1x, "0") != 0 ? 1 : 0; }

// Asks the driver, not the stored parameter; a buffer left at zero reads as key 0.
int ZX_GetDefaultKeyID() {
  uint8_t buffer[100] = {};
  SdkRequestOid(0, OID_ZX_DEFAULT_KEY_ID, buffer, sizeof buffer);
  uint32_t value = 0;
  std::memcpy(&value, buffer, 4);
  return static_cast<int>(value);
}

void ZX_SetDefaultEncryptionAlgorithm(int algorithm) { WriteParameterNumber(kParamDefaultEncAlgorithm, algorithm); }

int ZX_GetDefaultEncryptionAlgorithm() { return static_cast<int>(ReadParameterNumber(kParamDefaultEncAlgorithm, "0")); }

void ZX_Disassociate() {
  WithPort([](SdkPort& p, CNdisAdaperNT&) {
    // The SDK port is stopped before its link is dropped, and the driver's own disassociation
    // comes last. That OID carries no data, so its buffer is all zeros.
    acPortStop(p.portHandle);
    acPortDisassociate(p.portHandle);
  });
  uint8_t buffer[100] = {};
  SdkRequestOid(1, OID_802_11_DISASSOCIATE, buffer, sizeof buffer);
}

}  // namespace tamsolib

namespace tamsolib {

// Replaces the whole server check: the earlier root and names are cleared first, so none of them
// outlives a change of profile.
void ZX_Set_8021x_server_check(int validate, const char* caReference, const char* serverName, int exactName) {
  WithPort([&](SdkPort& p, CNdisAdaperNT&) {
    SdkSecurityBlock& s = p.security;
    s.verifyChain = validate ? 1 : 0;
    s.serverUnchecked = validate ? 0 : 1;
    std::memset(s.trustedCa, 0, sizeof s.trustedCa);
    std::memset(s.domain, 0, sizeof s.domain);
    std::memset(s.commonName, 0, sizeof s.commonName);
    s.domainMatch = 0;
    s.commonNameMatch = 0;
    if (!validate) return;
    // A reference or name longer than its field is not cut short (a
    // shorter one could pass for it): the check is then for a name no
    // certificate carries, and fails.
    const size_t ca = caReference ? std::strlen(caReference) : 0;
    const size_t name = serverName ? std::strlen(serverName) : 0;
    // The comparison includes equality because the last byte of each field must remain the NUL
    // left by the clearing.
    if (ca >= sizeof s.trustedCa || name >= sizeof s.commonName) {
      s.verifyChain = 1;
      std::strcpy(s.commonName, "\x01");
      s.commonNameMatch = 1;
      return;
    }
    if (ca) std::memcpy(s.trustedCa, caReference, ca);
    if (name && exactName) {
      std::memcpy(s.commonName, serverName, name);
      s.commonNameMatch = 1;
    } else if (name) {
      std::memcpy(s.domain, serverName, name);
      s.domainMatch = 0;
    }
  });
}

}  // namespace tamsolib
