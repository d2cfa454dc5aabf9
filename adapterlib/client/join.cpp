// JoinNetwork, LeaveNetwork, ApplySecurityState and SETServiceThread.
//
// Mended against the plain reading of the join:
// - a DefaultKeyIndex outside 0..3 (the stored profile is the user's to
//   edit) sets no WEP key and leaves the state's default index at 0;
// - the profile's texts are read within their fields only;
// - CloseAPI stops the worker and waits for it before the session closes
//   (StopSecurityWorker), so it never applies a stale copy later; the
//   worker's second-long pauses end at a stop; the wait is for the count
//   of running workers to reach zero, not for the idle event, which a
//   successful OpenAPI also sets and which an earlier worker's end could
//   set while a later worker ran;
// - the codes are read as security_codes.h has them: 5 is WPA2 with
//   802.1X (not a pre-shared key), both AES codes (3 and 4) select AES
//   for every pre-shared-key kind, and a code the library cannot join
//   (6, or one outside 0..7 with encryption) changes nothing;
// - only EAP-TLS and PEAP with EAP-TLS inside look for a client
//   certificate, by the profile's thumbprint before its name, and without
//   a message box (each automatic attempt had shown the missing one);
// - the server check the user chose (trusted root, server name) or the
//   choice not to check reaches the port's security block.
#include "adapterlib/client/join.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "adapterlib/client/ap_mode.h"
#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/crypto/secure_wipe.h"
#include "adapterlib/settings/driver_settings.h"
#include "adapterlib/client/user_certificates.h"
#include "adapterlib/settings/hex_text.h"
#include "adapterlib/crypto/key_derivation.h"
#include "adapterlib/driver/oid_request.h"
#include "adapterlib/client/profile_store.h"
#include "adapterlib/client/security_codes.h"
#include "adapterlib/settings/security_setters.h"
#include "adapterlib/status/status_getters.h"
#include "platform/kernel/clock/clock.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/system/debug_output.h"

namespace tamsolib {
namespace {

std::atomic<bool> g_WorkerStop{false};
// Workers spawned and not yet ended, and the idle event that follows the
// count: both change under the one lock, so the event is never left set by
// a worker that ended just as the next one started.
std::mutex g_WorkerCountLock;
int g_WorkersRunning = 0;

bool WorkersRunning() {
  std::lock_guard<std::mutex> hold(g_WorkerCountLock);
  return g_WorkersRunning != 0;
}

// Set by StopSecurityWorker: ends the worker's pause between its ticks.
HANDLE WorkerStopEvent() {
  static HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}
constexpr uint32_t kAddKeyRecordBytes = 1000;

bool XpOr2000() { return g_ClientApi.xpOrLater || g_ClientApi.osCode == 103; }

// A text field as a string, within its width.
template <size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

void ApplyDirectly(const SecurityState& s) {
  ZX_SetAuthenticaionMode(s.authenticationMode);
  ZX_SetEncryptionStatus(static_cast<uint32_t>(s.encryptionStatus));
  if (s.encryptionStatus == 0) {
    // An empty slot (length 0) sets nothing.
    for (int i = 0; i < 4; ++i) ZX_SetWEPKey(i, s.wepKeyLength[i], s.wepKey[i]);
    const int d = s.defaultKeyIndex;
    if (d >= 0 && d < 4) ZX_SetWEPKey(d, s.wepKeyLength[d], s.wepKey[d]);
  }
  if (s.authenticationMode == 5 && (s.encryptionStatus == 4 || s.encryptionStatus == 6)) {
    uint8_t record[kAddKeyRecordBytes];
    std::memcpy(record, s.addKey, sizeof record);
    SdkRequestOid(1, OID_802_11_ADD_KEY, record, sizeof record);
    SecureWipe(record, sizeof record);
  }
}

void ServiceThread(SecurityState* copy) {
  int tick = 0;
  for (;;) {
    if (g_ClientApi.opened) {
      ++tick;
      if (tick == 1 || tick == 5 || tick == 10) ApplyDirectly(*copy);
    }
    WaitForSingleObject(WorkerStopEvent(), 1000);
    if (tick == 10 || g_WorkerStop) break;
    OutputDebugStringA("SETServiceThread\n");
  }
  SecureWipe(copy, sizeof *copy);
  delete copy;
  // The worker's last step: once the count is down, StopSecurityWorker's
  // caller may close the session.
  std::lock_guard<std::mutex> hold(g_WorkerCountLock);
  if (--g_WorkersRunning == 0) SetEvent(ClientApiEvent(kWorkerIdleEvent));
}

void SetKeyBytes(const char* text, size_t length, uint8_t* out, int count) {
  HexTextToBytes(text, static_cast<int>(length), out, count, 0);
}

void JoinWep(const WirelessProfile& p, SecurityState& s, bool apMode) {
  const std::string key = Field(p.szKey);
  const bool small = key.size() <= 10;
  ZX_SetPrivacy(ZX_GetDefaultEncryptionAlgorithm() + 1, small ? 64 : 128);
  if (!apMode) {
    if (p.nNetworkType == 0) s.authenticationMode = p.nAuthMode == 1 ? 1 : 0;
    else if (p.nNetworkType == 1) s.authenticationMode = 0;
  }
  const int index = p.nKeyIndex;
  const bool validIndex = index >= 0 && index < 4;
  s.defaultKeyIndex = validIndex ? index : 0;
  if (validIndex) ZX_SetDefaultKeyID(index);
  std::memset(s.wepKey, 0, sizeof s.wepKey);
  std::memset(s.wepKeyLength, 0, sizeof s.wepKeyLength);
  if (validIndex) {
    const int length = small ? 5 : 13;
    SetKeyBytes(key.data(), key.size(), s.wepKey[index], length);
    s.wepKeyLength[index] = static_cast<uint16_t>(length);
    for (int i = 0; i < 4; ++i) ZX_SetWEPKey(i, s.wepKeyLength[i], s.wepKey[i]);
    ZX_SetWEPKey(index, length, s.wepKey[index]);
  }
  switch (ZX_GetDefaultEncryptionAlgorithm()) {
    case -1: s.encryptionStatus = 1; break;
    case 0: s.encryptionStatus = 0; break;
    case 1: s.encryptionStatus = 4; break;
    case 2: s.encryptionStatus = 6; break;
  }
  ApplySecurityState(&s);
  if (XpOr2000()) {
    const int a = ZX_GetDefaultEncryptionAlgorithm() + 1;
    const int shared = p.nAuthMode == 1 ? 1 : 0;
    if (p.nNetworkType == 0) ZX_SetMHSecurityInfo(1, shared, a);
    else if (p.nNetworkType == 1) ZX_SetMHSecurityInfo(0, 0, a);
    else ZX_SetMHSecurityInfo(2, shared, a);
  }
}

// The EAP kind of `ZX_SetMHSecurityInfo` for PEAP with the page's inner
// method (3 EAP-MD5, 5 MS-CHAP v2, 6 certificate, 7 token card), so that
// the kind names the same inner method the tunnel was given.
int PeapKind(int inner) {
  switch (inner) {
    case 3: return 10;
    case 5: return 13;
    case 6: return 12;
    case 7: return 11;
    default: return 10;
  }
}

void Join8021x(const WirelessProfile& p, SecurityState& s) {
  // Only the methods that present a client certificate look for one: EAP-TLS,
  // and PEAP with EAP-TLS inside. It is the certificate of the profile's
  // thumbprint, else the one of its name, looked up without a message box.
  const std::string certName = Field(p.szClientCertName);
  const bool presentsCertificate = p.nEapMethod == 3 || (p.nEapMethod == 2 && p.nInnerMethod == 6);
  const uint32_t hashLength =
      p.nClientCertHashLen > 0 ? std::min<uint32_t>(uint32_t(p.nClientCertHashLen), sizeof p.abClientCertHash) : 0;
  const std::string reference =
      presentsCertificate ? FindClientCertificate(p.abClientCertHash, hashLength, certName) : std::string();
  const std::string user = Field(p.szUserName), password = Field(p.szPassword);
  auto conf = [](const std::string& text, int kind) { ZX_Set_8021x_conf(text.c_str(), kind); };
  const int n = p.nInnerMethod;
  int k = 0;
  if (p.nAuthMode == security_codes::kAuthWpa || p.nAuthMode == security_codes::kAuthWpa2) {
    s.authenticationMode = p.nEncryption == 2 ? 8 : 9;
    switch (p.nEapMethod) {
      case 1: conf(user, 2), conf(password, 3), k = 4; break;
      case 2: {
        conf(password, 3), conf(reference, 1);
        if (n == 3 || n == 5 || n == 7) conf(user, 2), conf(user, 4);
        if (n == 6) conf(certName, 2), conf(certName, 4);
        const int m = (n == 3 || n == 5 || n == 6 || n == 7) ? n : 0;
        ZX_Set_8021x_tunnle(5, 0, m);
        k = PeapKind(m);
        break;
      }
      case 3: conf(certName, 2), conf(reference, 1), k = 3; break;
      case 4: {
        conf(user, 2), conf(password, 3), conf(reference, 1), conf(user, 4);
        const int m = (n >= 1 && n <= 5) ? n : 0;
        ZX_Set_8021x_tunnle(4, m, 0);
        k = m + 5;
        break;
      }
      case 5: conf(user, 2), conf(password, 3), k = 1; break;
    }
    s.encryptionStatus = p.nEncryption == 2 ? 4 : 6;
  } else {
    s.authenticationMode = 12;
    switch (p.nEapMethod) {
      case 1: conf(user, 2), conf(password, 3), k = 4; break;
      case 2: {
        conf(user, 2), conf(password, 3), conf(reference, 1), conf(user, 4);
        // The inner method the page chose, as on a WPA link.
        const int m = (n == 3 || n == 5 || n == 6 || n == 7) ? n : 0;
        ZX_Set_8021x_tunnle(5, 0, m);
        k = PeapKind(m);
        break;
      }
      case 3: conf(user, 2), conf(reference, 1), k = 3; break;
      case 4: {
        conf(user, 2), conf(password, 3), conf(reference, 1), conf(user, 4);
        static const int kMap[6] = {0, 3, 0, 4, 1, 2};
        const int m = (n >= 1 && n <= 5) ? kMap[n] : 0;
        ZX_Set_8021x_tunnle(4, m, 0);
        k = m + 5;
        break;
      }
      case 5: conf(user, 2), conf(password, 3), k = 1; break;
    }
    s.encryptionStatus = 0;
  }
  // The server check the user chose on the 802.1X page: the root of the
  // stored thumbprint (any trusted root without one) and the server name.
  std::string root;
  if (p.bValidateServer && p.nCaCertHashLen > 0)
    root = FindTrustedRoot(p.abCaCertHash,
                           std::min<uint32_t>(uint32_t(p.nCaCertHashLen), sizeof p.abCaCertHash));
  // A chosen root that is no longer in the store is checked as one that
  // cannot be found, never as any trusted root.
  if (p.bValidateServer && p.nCaCertHashLen > 0 && root.empty()) root = "win32cert:missing";
  ZX_Set_8021x_server_check(p.bValidateServer, root.c_str(), Field(p.szServerName).c_str(), p.bServerOption);
  ApplySecurityState(&s);
  if (XpOr2000() && (p.nNetworkType == 0 || p.nNetworkType == 1)) {
    const int c = p.nAuthMode == 2 ? 10 : p.nEncryption == 2 ? 6 : 7;
    ZX_SetMHSecurityInfo(p.nNetworkType == 0 ? 1 : 0, c, k);
  }
}

// True when the join ends here (the WPA-None path set the SSID itself).
bool JoinPsk(const WirelessProfile& p, SecurityState& s, bool apMode) {
  uint8_t request[kPskRequestBytes] = {};
  const std::string ssid = Field(p.szSsid);
  const uint32_t ssidLength = static_cast<uint32_t>(ssid.size() > 32 ? 32 : ssid.size());
  std::memcpy(request + 4, &ssidLength, 4);
  std::memcpy(request + 8, ssid.data(), ssidLength);
  const std::string bssid = Field(p.szBssid);
  for (int i = 0; i < 6 && size_t(i * 3 + 2) <= bssid.size(); ++i)
    HexTextToBytes(bssid.data() + i * 3, 2, request + 44 + i, 1, 0);
  const uint32_t keyLength = 32;
  std::memcpy(request + 52, &keyLength, 4);
  const std::string key = Field(p.szKey);
  uint8_t psk[40] = {};
  if (key.size() == 64) {
    HexTextToBytes(key.data(), 64, psk, 32, 0);
  } else {
    WpaPassphraseHash(key.c_str(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(ssid.data()),
                      static_cast<int>(ssidLength), psk);
  }
  std::memcpy(request + 56, psk, 32);

  bool ended = false;
  if (p.nNetworkType != 0) {
    // WPA-None: one group key for the ad hoc network.
    std::memset(s.addKey, 0, sizeof s.addKey);
    const uint32_t fields[3] = {71, 0, 32};
    std::memcpy(s.addKey, fields, sizeof fields);
    std::memset(s.addKey + 12, 0xFF, 6);
    std::memcpy(s.addKey + 32, psk, 32);
    s.authenticationMode = 5;
    const bool ibss = XpOr2000() && p.nNetworkType == 1;
    if (p.nEncryption == 2) {
      s.encryptionStatus = 4;
      if (ibss) ZX_SetMHSecurityInfo(0, 5, 2);
    } else if (security_codes::IsAes(p.nEncryption)) {
      s.encryptionStatus = 6;
      if (ibss) ZX_SetMHSecurityInfo(0, 5, 3);
    }
    ApplySecurityState(&s);
    uint8_t record[kAddKeyRecordBytes];
    std::memcpy(record, s.addKey, sizeof record);
    SdkRequestOid(1, OID_802_11_ADD_KEY, record, sizeof record);
    SecureWipe(record, sizeof record);
    ZX_SetSSID(ssid.c_str());
    ended = true;
  } else {
    if (p.nAuthMode == security_codes::kAuthWpaPsk) {
      if (p.nEncryption == 2) s.authenticationMode = 3, s.encryptionStatus = 4;
      else s.authenticationMode = 6, s.encryptionStatus = 6;
      ApplySecurityState(&s);
      if (XpOr2000()) p.nEncryption == 2 ? ZX_SetMHSecurityInfo(1, 3, 2) : ZX_SetMHSecurityInfo(1, 5, 4);
      request[570] = 0;
    } else {
      const bool aes = security_codes::IsAes(p.nEncryption);
      if (aes) s.authenticationMode = 4, s.encryptionStatus = 6;
      else s.authenticationMode = 7, s.encryptionStatus = 4;
      ApplySecurityState(&s);
      if (XpOr2000()) aes ? ZX_SetMHSecurityInfo(1, 4, 3) : ZX_SetMHSecurityInfo(1, 5, 5);
      request[570] = 1;
    }
    if (!apMode) {
      uint32_t length = kPskRequestBytes;
      ForwardCustomRequest(kPskRequestSet, request, &length);
      if (XpOr2000()) {
        if (key.size() <= 63) {
          const int n = static_cast<int>(key.size());
          ZX_ADD_PSK_CONX(key.c_str(), &n);
        } else {
          ZX_ADD_PMK_CONX(psk, 32);
        }
      }
    }
  }
  SecureWipe(psk, sizeof psk);
  SecureWipe(request, sizeof request);
  return ended;
}

void ReapplyRadioSettings() {
  ZX_SetPowerSaveMode(ZX_GetStatusPowerMode());
  int states[4] = {};
  int allBasic = 0;
  ZX_GetRates(states, &allBasic);
  ZX_SetRates(states[0] == 2 && states[1] == 2 && states[2] == 2 && states[3] == 2 ? 1 : 0, states);
  ZX_SetPreambleMode(ZX_GetPreambleMode());
}

}  // namespace

void ApplySecurityState(const SecurityState* state) {
  if (!g_ClientApi.xpOrLater || ZX_IsXPConfig()) {
    // A worker of an earlier join would apply its older record over this
    // one at its next tick (the service may have taken the card over since).
    StopSecurityWorker();
    ApplyDirectly(*state);
    return;
  }
  StopSecurityWorker();
  g_WorkerStop = false;
  auto* copy = new SecurityState(*state);
  {
    std::lock_guard<std::mutex> hold(g_WorkerCountLock);
    ++g_WorkersRunning;
    ResetEvent(ClientApiEvent(kWorkerIdleEvent));
  }
  // A participant of the one clock from its first instant, so that time
  // cannot run past its ticks.
  kernel::Clock::Get().SpawnParticipant([copy] { ServiceThread(copy); });
}

void StopSecurityWorker() {
  if (!WorkersRunning()) return;
  g_WorkerStop = true;
  SetEvent(WorkerStopEvent());
  while (WorkersRunning()) Sleep(50);
  ResetEvent(WorkerStopEvent());
  g_WorkerStop = false;
}

int JoinNetwork(TamsoApiHandle, WirelessProfile* profile) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  char name[sizeof profile->szProfileName];
  std::memcpy(name, profile->szProfileName, sizeof name);
  static WirelessProfile p;
  if (!FindStoredProfile(name, &p)) return 1;
  namespace codes = security_codes;
  const int32_t auth = p.nAuthMode;
  const bool dot1x = auth == codes::kAuth8021x || auth == codes::kAuthWpa || auth == codes::kAuthWpa2;
  // A security this library cannot join (CCKM, an unknown code) leaves the
  // adapter as it is rather than joining the network as another kind.
  if (p.nEncryption != 0 && !codes::IsWepAuth(auth) && !dot1x && !codes::IsPreSharedKey(auth)) {
    SecureWipe(&p, sizeof p);
    return 1;
  }
  SecurityState local{};
  SecurityState& s = g_ClientApi.security ? *g_ClientApi.security : local;

  ZX_Set802_1xStatus(dot1x ? 1 : 0);
  uint32_t state = 0, mode = 0;
  char ssid[33] = {};
  uint8_t bssid[6] = {};
  ZX_GetStatusLinkInfo(&state, &mode, ssid, bssid);
  if (Field(p.szSsid) == ssid) ZX_Disassociate();
  const bool apMode = ZX_AP_GetIsAPMode() != 0;
  if (!apMode) {
    uint8_t cleared[kPskRequestBytes] = {};
    uint32_t length = sizeof cleared;
    ForwardCustomRequest(kPskRequestClear, cleared, &length);
    ZX_REMOVE_PSK_CONX();
  }
  ZX_SetNetworkType(p.nNetworkType == 0 ? 1 : p.nNetworkType == 1 ? 0 : 2);
  ZX_SetChannel(p.byAdhocChannel);
  ReapplyRadioSettings();

  bool ended = false;
  if (p.nEncryption == 0) {
    ZX_SetPrivacy(0, 64);
    s.encryptionStatus = 1;
    if (!apMode) {
      s.authenticationMode = 0;
      ApplySecurityState(&s);
    }
    if (XpOr2000()) ZX_SetMHSecurityInfo(p.nNetworkType == 0 ? 1 : p.nNetworkType == 1 ? 0 : 2, 0, 0);
  } else if (codes::IsWepAuth(auth)) {
    JoinWep(p, s, apMode);
  } else if (dot1x) {
    Join8021x(p, s);
  } else {
    ended = JoinPsk(p, s, apMode);
  }
  if (!ended) ZX_SetSSID(Field(p.szSsid).c_str());
  SecureWipe(&p, sizeof p);
  return 1;
}

int LeaveNetwork(TamsoApiHandle, WirelessProfile*) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  uint32_t state = 0, mode = 0;
  char ssid[33] = {};
  uint8_t bssid[6] = {};
  if (!ZX_GetStatusMediaStatus()) return 1;
  ZX_GetStatusLinkInfo(&state, &mode, ssid, bssid);
  if (state == 3) return 1;
  ZX_Disassociate();
  ZX_Disassociate();
  ZX_SetNetworkType(1);
  ReapplyRadioSettings();
  ZX_SetPrivacy(0, 64);
  SecurityState local{};
  SecurityState& s = g_ClientApi.security ? *g_ClientApi.security : local;
  s.authenticationMode = 0;
  s.encryptionStatus = 1;
  ApplySecurityState(&s);
  if (XpOr2000()) ZX_SetMHSecurityInfo(1, 0, 0);
  ZX_SetSSID(kIdleSsid);
  return 1;
}

}  // namespace tamsolib
