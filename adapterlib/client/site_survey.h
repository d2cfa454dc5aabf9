// The survey: the six exports that start a scan, wait for it and convert
// the driver's BSSID list into fixed-size records; FindNetworks, which
// builds the utility's NetworkEntry list from one of them; and
// GetCurrentConnectionInfo, which describes the current connection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapterlib/client/client_api.h"

namespace tamsolib {

// One record of ZX_SiteSurvey and ZX_OrvaneSiteSurvey (51 bytes).
#pragma pack(push, 1)
struct SiteSurveyRecord {
  uint8_t mode;  // 0 IBSS, 1 infrastructure, 2 automatic
  char ssid[33];
  uint8_t bssid[6];
  uint8_t signal;
  uint8_t channel;
  uint8_t privacy;
  uint8_t rates[8];
};
// One record of the Ex and AutoCfg exports (320 bytes).
struct SiteSurveyRecordEx {
  uint8_t mode;
  char ssid[33];
  uint8_t bssid[6];
  uint8_t signal;
  uint8_t channel;
  uint8_t privacy;
  uint8_t rateCount;
  uint8_t rates[256];
  uint32_t securityPresence;  // 0x2: a WPA or an RSN element
  uint32_t groupCiphers;
  uint32_t pairwiseCiphers;
  uint32_t keyManagement;
  uint32_t band;  // 3 OFDM at 5 GHz, 2 OFDM at 2.4 GHz, else 1 (Ex exports only)
};
#pragma pack(pop)
static_assert(sizeof(SiteSurveyRecord) == 51);
static_assert(offsetof(SiteSurveyRecord, bssid) == 34 && offsetof(SiteSurveyRecord, signal) == 40);
static_assert(offsetof(SiteSurveyRecord, channel) == 41 && offsetof(SiteSurveyRecord, rates) == 43);
static_assert(sizeof(SiteSurveyRecordEx) == 320);
static_assert(offsetof(SiteSurveyRecordEx, rateCount) == 43 && offsetof(SiteSurveyRecordEx, rates) == 44);
static_assert(offsetof(SiteSurveyRecordEx, securityPresence) == 300);
static_assert(offsetof(SiteSurveyRecordEx, groupCiphers) == 304 && offsetof(SiteSurveyRecordEx, band) == 316);

// Cipher bits (1 << suite type) and key management bits.
inline constexpr uint32_t kCipherWep40 = 0x2, kCipherTkip = 0x4, kCipherCcmp = 0x10, kCipherWep104 = 0x20;
inline constexpr uint32_t kAkmWpa8021x = 0x2, kAkmWpaPsk = 0x4, kAkmRsn8021x = 0x20, kAkmRsnPsk = 0x40;
inline constexpr uint32_t kSecurityElementFound = 0x2;

inline constexpr size_t kBssidListReplyBytes = 10000;
inline constexpr int kMaxNetworks = 100;

int ZX_SiteSurvey(SiteSurveyRecord* out, int wait);
int ZX_OrvaneSiteSurvey(SiteSurveyRecord* out, int wait);
int ZX_SiteSurveyEx(SiteSurveyRecordEx* out, int wait);
int ZX_OrvaneSiteSurveyEx(SiteSurveyRecordEx* out, int wait);
int ZX_AutoCfgScan(SiteSurveyRecordEx* out, int wait, const char* ssid);
int ZX_OrvaneAutoCfgScan(SiteSurveyRecordEx* out, int wait, const char* ssid);

int FindNetworks(TamsoApiHandle handle, NetworkEntry** first);
int GetCurrentConnectionInfo(TamsoApiHandle handle, NetworkEntry** entry);

// The records of a BSSID list reply (the conversion every export runs),
// for the given export's signal and rates; at most `capacity` records.
enum class SurveyExport { Plain, OrvanePlain, Ex, OrvaneEx, AutoCfg, OrvaneAutoCfg };
int ConvertBssidList(const uint8_t* reply, size_t replyLength, SurveyExport kind, void* out, int capacity);
// The NetworkEntry list of FindNetworks from `count` records (at most
// kMaxNetworks): the SSID terminated, the BSSID as text, the classes of
// authentication and cipher, chained by pNext.
void BuildNetworkEntries(const SiteSurveyRecordEx* records, int count, NetworkEntry* entries);

}  // namespace tamsolib
