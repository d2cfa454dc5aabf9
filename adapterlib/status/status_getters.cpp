// The status getters over their OIDs: a zeroed 100-byte buffer queried,
// so a refused OID reads as zeros.
#include "adapterlib/status/status_getters.h"

#include <atomic>
#include <cstring>

#include "adapterlib/settings/driver_settings.h"
#include "adapterlib/settings/setting_request.h"
#include "adapterlib/adapter/windows_version.h"
#include "driver/miniport/oid/vendor_scan_oids.h"
#include "driver/miniport/oid/vendor_config_oids.h"
#include "driver/miniport/oid/vendor_diagnostics_oids.h"
#include "driver/miniport/oid/vendor_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace tamsolib {
namespace {

// Each getter sends fresh queries and decodes words or bytes of the replies, many passed on raw.
// The only state kept between calls is the previous signal quality, which ZX_GetStatusSignalInfo
// averages with the new one. ZX_GetChannelList prefers the driver's own list and otherwise expands
// the channel plan through the table below. Output pointers are written without a check, so
// callers must supply them all.
constexpr uint8_t kListMarker = 0xAA;
constexpr uint32_t kUnknownAddress = 0xFFFFFFFF;

// The quality of the previous ZX_GetStatusSignalInfo; -1 before the first.
std::atomic<int> g_PreviousQuality{-1};

// The channels of each channel plan when the driver gives no list; plans
// of 8 and above use the last row.
struct ChannelRange {
  // Both ends are included.
  uint8_t first, last;
};
// Indexed by plan number: plan 2 stands for channels 1 to 13, plan 5 for channel 14 alone.
constexpr ChannelRange kPlanChannels[8] = {{1, 11}, {1, 11}, {1, 13}, {10, 11}, {10, 13}, {14, 14}, {1, 14}, {4, 8}};

}  // namespace

// NDIS numbers the connected state 0 and the disconnected state 1, hence the inverted test.
int ZX_GetStatusMediaStatus() { return QuerySettingWord(OID_GEN_MEDIA_CONNECT_STATUS) == 0 ? 1 : 0; }

void ZX_GetStatusLinkInfo(uint32_t* state, uint32_t* mode, char* ssid, uint8_t* bssid) {
  *state = QuerySettingWord(OID_ZX_CONNECTION_STATE);
  *mode = QuerySettingWord(OID_802_11_INFRASTRUCTURE_MODE);
  const SettingReply s = QuerySetting(OID_802_11_SSID);
  uint32_t length = s.Word();
  // The length is the driver's word. Cutting it to 32, the longest SSID, keeps the copy and its
  // terminator within the caller's 33 bytes: a length of 40 copies 32 and terminates at ssid[32].
  if (length > 32) length = 32;
  std::memcpy(ssid, s.bytes + 4, length);
  ssid[length] = '\0';
  std::memcpy(bssid, QuerySetting(OID_802_11_BSSID).bytes, 6);
}

void ZX_GetStatusSecurityInfo(uint32_t* encryption, uint32_t* authentication) {
  *encryption = QuerySettingWord(OID_802_11_WEP_STATUS);
  *authentication = QuerySettingWord(OID_802_11_AUTHENTICATION_MODE);
}

void ZX_GetStatusChannelInfo(uint32_t* plan, uint32_t* channel) {
  *plan = QuerySettingWord(OID_ZX_GET_CHANNEL_PLAN);
  *channel = QuerySettingWord(OID_ZX_CURRENT_CHANNEL);
}

// The frequency follows three 32-bit fields, hence byte offset 12.
int ZX_GetStatusChannel() {
  // NDIS_802_11_CONFIGURATION: Length, BeaconPeriod, ATIMWindow, DSConfig (kHz).
  return FrequencyToChannel(QuerySetting(OID_802_11_CONFIGURATION).Word(12));
}

uint32_t ZX_GetStatusPermanentChannelSet() { return QuerySettingWord(OID_ZX_SUPPORTED_MODES); }

void ZX_GetStatusPerformanceInfo(int* preamble, uint8_t rates[8]) {
  *preamble = ZX_GetPreambleMode();
  std::memcpy(rates, QuerySetting(OID_802_11_DESIRED_RATES).bytes, 8);
}

int ZX_GetStatusSignalInfo(int* quality, int* average) {
  const int rssi = static_cast<int32_t>(QuerySettingWord(OID_802_11_RSSI));
  // An RSSI of -95 gives 0, -70 gives 50 and -45 gives 100; values beyond these ends are clamped.
  int q = 2 * rssi + 190;
  q = q < 0 ? 0 : q > 100 ? 100 : q;
  // Stores the new quality itself, not the average, so a result spans two calls only: 50, then 80,
  // then 80 report 50, 65 and 80. The exchange is atomic, and the value is shared by all callers.
  const int previous = g_PreviousQuality.exchange(q);
  *quality = previous < 0 ? q : (previous + q) / 2;
  *average = static_cast<int32_t>(QuerySettingWord(OID_ZX_AVERAGE_RSSI));
  return *average;
}

void ZX_GetStatusSignalStrength(int32_t* rssi) { *rssi = static_cast<int32_t>(QuerySettingWord(OID_802_11_RSSI)); }

uint32_t ZX_GetStatusDynamicRate() { return QuerySettingWord(OID_GEN_LINK_SPEED); }

int ZX_GetStatusHardwareRadioOff() { return QuerySettingWord(OID_ZX_HW_RADIO_OFF) == 1 ? 1 : 0; }

uint32_t ZX_GetStatusAuthStatus() { return QuerySettingWord(OID_ZX_AUTH_STATUS); }

int ZX_GetStatusAPIP(uint8_t address[4]) {
  const SettingReply reply = QuerySetting(OID_ZX_AP_IP_ADDRESS);
  // The caller's address is left untouched when the driver does not know it.
  if (reply.Word() == kUnknownAddress) return 0;
  std::memcpy(address, reply.bytes, 4);
  return 1;
}

int ZX_GetStatusWEPKeyMisMatch() {
  if (QuerySetting(OID_802_11_WEP_STATUS).bytes[0] != 0) return 0;  // WEP not enabled
  return QuerySettingWord(OID_ZX_WEP_MISMATCH) != 0 ? 1 : 0;
}

int ZX_GetEncCAMStatus() { return QuerySettingWord(OID_ZX_CAM_STATUS) == 1 ? 1 : 0; }

int ZX_GetChannelList(uint8_t* out) {
  const SettingReply reply = QuerySetting(OID_ZX_CHANNEL_LIST);
  // The marker tells a real list from the zeros of a refused query, which lead to the plan
  // instead.
  if (reply.bytes[0] == kListMarker) {
    // The count is the driver's: no more than the reply holds.
    int count = reply.bytes[1];
    // Marker and count take 2 of the 100 reply bytes, leaving 98. The same limit protects `out`,
    // whose required size is this constant.
    if (count > kMaxChannelListEntries) count = kMaxChannelListEntries;
    std::memcpy(out, reply.bytes + 2, static_cast<size_t>(count));
    return count;
  }
  uint32_t plan = 0, channel = 0;
  ZX_GetStatusChannelInfo(&plan, &channel);
  // Plan 9, for instance, uses row 7 and yields channels 4 to 8.
  const ChannelRange& range = kPlanChannels[plan < 8 ? plan : 7];
  int count = 0;
  for (int c = range.first; c <= range.last; ++c) out[count++] = static_cast<uint8_t>(c);
  return count;
}

}  // namespace tamsolib
