// The survey exports, FindNetworks and GetCurrentConnectionInfo.
//
// Every read of the driver's reply stays inside the reply: an item whose
// length or element area points beyond it ends the list there, and an
// element is read no further than its own length or the area's end. The
// signal of any RSSI word is computed without overflow.
#include "adapterlib/client/site_survey.h"

#include <cstdio>
#include <cstring>

#include "adapterlib/client/client_api_seams.h"
#include "adapterlib/client/client_api_state.h"
#include "adapterlib/sdk/port_authorisation.h"
#include "adapterlib/driver/oid_request.h"
#include "adapterlib/status/status_getters.h"
#include "adapterlib/adapter/windows_version.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_scan_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"
#include "platform/win32/objects/kernel_objects.h"

namespace tamsolib {
namespace {

// The BSSID list items: the fixed form and the extended one.
constexpr uint32_t kFixedItem = 104;
constexpr size_t kItemAddress = 4, kItemSsidLength = 12, kItemSsid = 16, kItemPrivacy = 48, kItemRssi = 52,
                 kItemNetworkType = 56, kItemFrequency = 72, kItemMode = 92, kItemRates = 96,
                 kItemElementLength = 112, kItemElements = 116;
constexpr size_t kFixedBeaconFields = 12;
constexpr uint8_t kElementExtendedRates = 50, kElementRsn = 48, kElementVendor = 221;
constexpr uint8_t kWpaOui[3] = {0x00, 0x50, 0xF2}, kRsnOui[3] = {0x00, 0x0F, 0xAC};
constexpr int kDefaultWait = 3000;
constexpr int kPollInterval = 100, kMaxPolls = 100;
constexpr uint32_t kScanBusy = 1;

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
uint16_t Half(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// In 64 bits: the reply's RSSI word can be any value.
uint8_t Quality(int32_t rssi) {
  const int64_t q = 2 * int64_t{rssi} + 190;
  return static_cast<uint8_t>(q < 0 ? 0 : q > 100 ? 100 : q);
}

uint8_t Signal(SurveyExport kind, int32_t rssi) {
  switch (kind) {
    case SurveyExport::OrvanePlain:
    case SurveyExport::OrvaneAutoCfg:
      return static_cast<uint8_t>(rssi & 0xFF);
    case SurveyExport::OrvaneEx:
      return static_cast<uint8_t>(-int64_t{rssi});
    default:
      return Quality(rssi);
  }
}

void AddCipher(uint32_t* bits, const uint8_t* suite, const uint8_t* oui) {
  if (std::memcmp(suite, oui, 3) != 0) return;
  const uint8_t t = suite[3];
  if (t == 1 || t == 2 || t == 4 || t == 5) *bits |= 1u << t;
}

// The suites of a WPA or RSN element's body from its group suite on.
void ReadSuites(const uint8_t* p, const uint8_t* end, const uint8_t* oui, bool rsn, SiteSurveyRecordEx* r) {
  r->securityPresence |= kSecurityElementFound;
  if (end - p < 4) return;
  AddCipher(&r->groupCiphers, p, oui);
  p += 4;
  for (int list = 0; list < 2; ++list) {
    if (end - p < 2) return;
    unsigned count = Half(p);
    p += 2;
    for (; count > 0 && end - p >= 4; --count, p += 4) {
      if (list == 0) {
        AddCipher(&r->pairwiseCiphers, p, oui);
      } else if (std::memcmp(p, oui, 3) == 0 && p[3] < 8) {
        r->keyManagement |= rsn ? (1u << p[3]) << 4 : 1u << p[3];
      }
    }
  }
}

void WalkElements(const uint8_t* area, size_t length, SiteSurveyRecordEx* r) {
  const uint8_t* p = area + kFixedBeaconFields;
  const uint8_t* end = area + length;
  while (end - p >= 2) {
    const uint8_t id = p[0], len = p[1];
    const uint8_t* body = p + 2;
    const uint8_t* bodyEnd = body + len <= end ? body + len : end;
    const ptrdiff_t behind = end - body;
    if (id == kElementVendor && behind > 6 && bodyEnd - body >= 4 && std::memcmp(body, kWpaOui, 3) == 0 &&
        body[3] == 1) {
      ReadSuites(body + 6, bodyEnd, kWpaOui, false, r);  // OUI, type, version
    } else if (id == kElementRsn && behind >= 20 && bodyEnd - body >= 2 && Half(body) == 1) {
      ReadSuites(body + 2, bodyEnd, kRsnOui, true, r);
    }
    p = body + len;
  }
}

// The contents of the first extended supported rates element, or null.
const uint8_t* ExtendedRates(const uint8_t* area, size_t length, uint8_t* count) {
  const uint8_t* p = area + kFixedBeaconFields;
  const uint8_t* end = area + length;
  while (end - p >= 2) {
    if (p[0] == kElementExtendedRates && p + 2 + p[1] <= end) {
      *count = p[1];
      return p + 2;
    }
    p += 2 + p[1];
  }
  return nullptr;
}

void FillCommon(const uint8_t* item, SurveyExport kind, uint8_t* record) {
  record[0] = static_cast<uint8_t>(Word(item + kItemMode));
  uint32_t ssidLength = Word(item + kItemSsidLength);
  if (ssidLength > 32) ssidLength = 32;
  std::memset(record + 1, 0, 33);
  std::memcpy(record + 1, item + kItemSsid, ssidLength);
  std::memcpy(record + 34, item + kItemAddress, 6);
  record[40] = Signal(kind, static_cast<int32_t>(Word(item + kItemRssi)));
  record[41] = static_cast<uint8_t>(FrequencyToChannel(Word(item + kItemFrequency)));
  record[42] = Word(item + kItemPrivacy) != 0 ? 1 : 0;
}

bool IsExRecord(SurveyExport kind) { return kind != SurveyExport::Plain && kind != SurveyExport::OrvanePlain; }

// The scan the exports share: the state, the request, the wait, the list.
void ScanAndRead(const char* ssid, int wait, bool startScan, uint32_t scanOid, uint8_t* reply) {
  uint8_t state[100] = {};
  SdkRequestOid(0, OID_ZX_SCAN_STATE, state, sizeof state);
  if (wait == 0 && state[0] != kVendorReplyMarker) wait = kDefaultWait;
  if (startScan) {
    uint8_t request[100] = {};
    if (ssid) {
      uint32_t length = static_cast<uint32_t>(strnlen(ssid, 32));
      std::memcpy(request, &length, 4);
      std::memcpy(request + 4, ssid, length);
      SdkRequestOid(1, OID_ZX_SCAN_SSID, request, 4 + length);
    } else {
      SdkRequestOid(1, scanOid, request, sizeof request);
    }
  }
  if (wait > 0) {
    Sleep(static_cast<DWORD>(wait));
  } else {
    for (int poll = 0; poll < kMaxPolls; ++poll) {
      Sleep(kPollInterval);
      std::memset(state, 0, sizeof state);
      SdkRequestOid(0, OID_ZX_SCAN_STATE, state, sizeof state);
      if (((Word(state) >> 8) & 0xFF) != kScanBusy) break;
    }
  }
  std::memset(reply, 0, kBssidListReplyBytes);
  SdkRequestOid(0, OID_802_11_BSSID_LIST, reply, kBssidListReplyBytes);
}

int Survey(void* out, int wait, const char* ssid, SurveyExport kind, bool startScan, uint32_t scanOid) {
  static uint8_t reply[kBssidListReplyBytes];
  ScanAndRead(ssid, wait, startScan, scanOid, reply);
  return ConvertBssidList(reply, sizeof reply, kind, out, kMaxNetworks);
}

// The library's network list and the current connection.
NetworkEntry g_Networks[kMaxNetworks];
int g_SavedNetworkCount = 0;
NetworkEntry g_CurrentConnection;
bool g_FindNetworksScan = false;
bool g_LookupRunning = false;

void BssidText(const uint8_t* bssid, char* out) {
  std::snprintf(out, 18, "%02X:%02X:%02X:%02X:%02X:%02X", bssid[0], bssid[1], bssid[2], bssid[3], bssid[4],
                bssid[5]);
}

}  // namespace

int ConvertBssidList(const uint8_t* reply, size_t replyLength, SurveyExport kind, void* out, int capacity) {
  if (replyLength < 8) return 0;
  const uint32_t count = Word(reply);
  const uint32_t firstLength = Word(reply + 4);
  bool extended = false;
  if (firstLength != kFixedItem) {
    if (replyLength < 4 + kItemElements) return 0;
    const uint32_t elements = Word(reply + 4 + kItemElementLength);
    if (elements > replyLength || firstLength != ((elements + 122) & ~3u)) return 0;
    extended = true;
  }
  size_t at = 4;
  int written = 0;
  const size_t recordSize = IsExRecord(kind) ? sizeof(SiteSurveyRecordEx) : sizeof(SiteSurveyRecord);
  for (uint32_t i = 0; i < count && written < capacity; ++i) {
    const size_t minimum = extended ? kItemElements : kFixedItem;
    if (replyLength - at < minimum) break;
    const uint8_t* item = reply + at;
    const uint32_t length = Word(item);
    if (length < minimum || length > replyLength - at) break;
    size_t elementLength = 0;
    if (extended) {
      elementLength = Word(item + kItemElementLength);
      if (elementLength > length - kItemElements) break;
    }
    uint8_t* record = static_cast<uint8_t*>(out) + recordSize * written;
    std::memset(record, 0, recordSize);
    FillCommon(item, kind, record);
    if (!IsExRecord(kind)) {
      std::memcpy(record + 43, item + kItemRates, 8);
    } else {
      auto* r = reinterpret_cast<SiteSurveyRecordEx*>(record);
      const uint8_t* area = item + kItemElements;
      const bool autoCfg = kind == SurveyExport::AutoCfg || kind == SurveyExport::OrvaneAutoCfg;
      if (!extended) {
        r->rateCount = 8;
        std::memcpy(r->rates, item + kItemRates, 8);
      } else if (!autoCfg) {
        r->rateCount = 16;
        std::memcpy(r->rates, item + kItemRates, 16);
      } else {
        std::memcpy(r->rates, item + kItemRates, 8);
        uint8_t more = 0;
        const uint8_t* ext = ExtendedRates(area, elementLength, &more);
        if (ext) std::memcpy(r->rates + 8, ext, more);
        r->rateCount = static_cast<uint8_t>(8 + (ext ? more : 0));
      }
      if (extended && elementLength >= kFixedBeaconFields) WalkElements(area, elementLength, r);
      if (!autoCfg) {
        const uint32_t type = Word(item + kItemNetworkType);
        r->band = type == 2 ? 3 : type == 3 ? 2 : 1;
      }
    }
    ++written;
    at += extended ? length : kFixedItem;
  }
  return written;
}

namespace {

// The system's wireless service runs and has the selected adapter under its
// management: it scans the adapter and sets its modes. A running service
// that does not manage the adapter leaves both to this library.
bool ServiceManagesTheAdapter() { return ZX_ZeroConfigService() != 0 && ZX_IsXPConfig() != 0; }

}  // namespace

int ZX_SiteSurvey(SiteSurveyRecord* out, int wait) {
  return Survey(out, wait, nullptr, SurveyExport::Plain, true, OID_ZX_SCAN);
}
int ZX_OrvaneSiteSurvey(SiteSurveyRecord* out, int wait) {
  return Survey(out, wait, nullptr, SurveyExport::OrvanePlain, true, OID_ZX_SCAN);
}
int ZX_SiteSurveyEx(SiteSurveyRecordEx* out, int wait) {
  return Survey(out, wait, nullptr, SurveyExport::Ex, true, OID_ZX_SCAN);
}
int ZX_AutoCfgScan(SiteSurveyRecordEx* out, int wait, const char* ssid) {
  return Survey(out, wait, ssid, SurveyExport::AutoCfg, true, OID_ZX_SCAN);
}
int ZX_OrvaneAutoCfgScan(SiteSurveyRecordEx* out, int wait, const char* ssid) {
  return Survey(out, wait, ssid, SurveyExport::OrvaneAutoCfg, true, OID_ZX_SCAN);
}

int ZX_OrvaneSiteSurveyEx(SiteSurveyRecordEx* out, int wait) {
  if (g_FindNetworksScan) {
    g_FindNetworksScan = false;
    return Survey(out, wait, nullptr, SurveyExport::OrvaneEx, true, OID_ZX_SCAN);
  }
  // The wireless configuration service scans by itself an adapter it manages.
  if (ServiceManagesTheAdapter()) return Survey(out, wait, nullptr, SurveyExport::OrvaneEx, false, 0);
  return Survey(out, wait, nullptr, SurveyExport::OrvaneEx, true, OID_802_11_BSSID_LIST_SCAN);
}

void BuildNetworkEntries(const SiteSurveyRecordEx* records, int count, NetworkEntry* entries) {
  if (count > kMaxNetworks) count = kMaxNetworks;
  for (int i = 0; i < count; ++i) {
    const SiteSurveyRecordEx& r = records[i];
    NetworkEntry& e = entries[i];
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.szSsid, r.ssid, sizeof e.szSsid);
    e.szSsid[sizeof e.szSsid - 1] = '\0';
    e.cChannel = r.channel;
    BssidText(r.bssid, e.szBssid);
    e.nRssi = r.signal;
    if (!r.privacy) {
      e.nEncryption = 0, e.nAuthMode = 0;
    } else if (!(r.securityPresence & kSecurityElementFound)) {
      e.nEncryption = 1, e.nAuthMode = 1;
    } else {
      const uint32_t p = r.pairwiseCiphers, k = r.keyManagement;
      e.nEncryption = (p & kCipherCcmp) ? 4 : (p & kCipherTkip) ? 2 : (p & kCipherWep40) ? 1 : 0;
      e.nAuthMode = (k & kAkmRsnPsk) ? 7 : (k & kAkmWpaPsk) ? 4 : (k & kAkmWpa8021x) ? 3 : 1;
    }
    e.nNetworkType = r.mode == 1 ? 0 : 1;
    e.pNext = i + 1 < count ? &entries[i + 1] : nullptr;
  }
}

namespace {

// The driver answers the BSSID list with each network's elements (which
// carry the WPA and RSN suites the classes come from) only once a WPA
// authentication mode has been set; before any WPA join a WPA2 network
// would read as WEP's. While the mode in force is not a WPA one, each
// survey sets the WPA mode and puts the mode it found back first, unless
// the system's wireless service manages the adapter.
void AskForNetworkElements() {
  if (ServiceManagesTheAdapter()) return;
  constexpr uint32_t kAuthModeWpa = 3;
  uint32_t mode = 0;
  SdkRequestOid(0, OID_802_11_AUTHENTICATION_MODE, &mode, sizeof mode);
  if (mode >= kAuthModeWpa) return;
  uint32_t wpa = kAuthModeWpa;
  SdkRequestOid(1, OID_802_11_AUTHENTICATION_MODE, &wpa, sizeof wpa);
  SdkRequestOid(1, OID_802_11_AUTHENTICATION_MODE, &mode, sizeof mode);
}

}  // namespace

int FindNetworks(TamsoApiHandle, NetworkEntry** first) {
  static SiteSurveyRecordEx records[kMaxNetworks];
  AskForNetworkElements();
  g_FindNetworksScan = true;
  const int count = ZX_OrvaneSiteSurveyEx(records, 0);
  if (count > 0) std::memset(g_Networks, 0, sizeof g_Networks);
  BuildNetworkEntries(records, count, g_Networks);
  *first = g_Networks;
  // A survey that found nothing leaves the previous list and the count the
  // connection lookup searches.
  if (!g_LookupRunning && count > 0) g_SavedNetworkCount = count;
  return count;
}

int GetCurrentConnectionInfo(TamsoApiHandle, NetworkEntry** entry) {
  if (!g_ClientApi.opened) return kApiNotOpened;
  uint32_t state = 0, mode = 0;
  char ssid[33] = {};
  uint8_t bssid[6] = {};
  // A link whose port is still to be authorised (or was refused) is no
  // connection: a wrong pass phrase or a refused 802.1X login never counts
  // as joined.
  const bool connected = ZX_GetStatusMediaStatus() != 0 && !PortAuthorisationPending();
  if (connected) ZX_GetStatusLinkInfo(&state, &mode, ssid, bssid);
  if (!connected || state == kConnectionNone) {
    std::memset(&g_CurrentConnection, 0, sizeof g_CurrentConnection);
    *entry = &g_CurrentConnection;
    return -1;
  }
  const int channel = ZX_GetStatusChannel();
  int32_t rssi = 0;
  ZX_GetStatusSignalStrength(&rssi);
  g_LookupRunning = true;
  int result = -1;
  for (int i = 0; i < g_SavedNetworkCount && i < kMaxNetworks; ++i) {
    if (std::strncmp(g_Networks[i].szSsid, ssid, sizeof ssid) != 0) continue;
    g_CurrentConnection = g_Networks[i];
    std::memcpy(g_CurrentConnection.szSsid, ssid, sizeof ssid);
    g_CurrentConnection.cChannel = static_cast<uint8_t>(channel);
    BssidText(bssid, g_CurrentConnection.szBssid);
    g_CurrentConnection.nRssi = rssi == INT32_MIN ? INT32_MAX : -rssi;  // any word the driver gives
    result = 1;
    break;
  }
  g_LookupRunning = false;
  *entry = &g_CurrentConnection;
  return result;
}

}  // namespace tamsolib
