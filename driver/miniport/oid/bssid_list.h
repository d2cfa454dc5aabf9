// The BSSID list and scan requests: the NDIS_WLAN_BSSID and
// NDIS_WLAN_BSSID_EX entry layouts, the entry builders from a
// BssDescriptor, the scan-request rules and the signal scale the list, the
// RSSI query and the vendor average share.
#pragma once

#include <cstddef>

#include "driver/miniport/oid/oid_dispatch.h"
#include "driver/miniport/oid/vendor_scan_oids.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct BssDescriptor;

inline constexpr ULONG kScanStateIdle = 0xAA;
inline constexpr ULONG kScanStateRunning = 0x1AA;

#pragma pack(push, 1)
struct NdisSsid {
  ULONG SsidLength;
  UCHAR Ssid[32];
};
struct NdisFhConfiguration {
  ULONG Length;
  ULONG HopPattern;
  ULONG HopSet;
  ULONG DwellTime;
};
struct NdisConfiguration {
  ULONG Length;
  ULONG BeaconPeriod;
  ULONG ATIMWindow;
  ULONG DSConfig;  // kHz
  NdisFhConfiguration FHConfig;
};
struct NdisWlanBssid {
  ULONG Length;
  UCHAR MacAddress[6];
  UCHAR Reserved[2];
  NdisSsid Ssid;
  ULONG Privacy;
  LONG Rssi;
  ULONG NetworkTypeInUse;
  NdisConfiguration Configuration;
  ULONG InfrastructureMode;
  UCHAR SupportedRates[8];
};
struct NdisWlanBssidEx {
  ULONG Length;
  UCHAR MacAddress[6];
  UCHAR Reserved[2];
  NdisSsid Ssid;
  ULONG Privacy;
  LONG Rssi;
  ULONG NetworkTypeInUse;
  NdisConfiguration Configuration;
  ULONG InfrastructureMode;
  UCHAR SupportedRates[16];
  ULONG IELength;
  // IEs[IELength] follow.
};
#pragma pack(pop)
static_assert(sizeof(NdisConfiguration) == 32);
static_assert(sizeof(NdisWlanBssid) == 104);
static_assert(offsetof(NdisWlanBssid, MacAddress) == 4);
static_assert(offsetof(NdisWlanBssid, Ssid) == 12);
static_assert(offsetof(NdisWlanBssid, Privacy) == 48);
static_assert(offsetof(NdisWlanBssid, Rssi) == 52);
static_assert(offsetof(NdisWlanBssid, NetworkTypeInUse) == 56);
static_assert(offsetof(NdisWlanBssid, Configuration) == 60);
static_assert(offsetof(NdisWlanBssid, InfrastructureMode) == 92);
static_assert(offsetof(NdisWlanBssid, SupportedRates) == 96);
static_assert(offsetof(NdisWlanBssidEx, SupportedRates) == 96);
static_assert(offsetof(NdisWlanBssidEx, IELength) == 112);
static_assert(sizeof(NdisWlanBssidEx) == 116);

inline constexpr ULONG kBssidEntryBytes = 104;
inline constexpr ULONG kBssidExReserveBytes = 120;

BOOLEAN MpIsPeriodicScanRequest(AdapterContext* Adapter);
void MpBuildBssidEntry(AdapterContext* Adapter, NdisWlanBssid* Entry, const BssDescriptor* Descriptor);
// Writes the entry with its element block; its Length is set.
void MpBuildBssidExEntry(AdapterContext* Adapter, UCHAR* Entry, const BssDescriptor* Descriptor);
void MpBuildOwnIbssEntry(AdapterContext* Adapter, NdisWlanBssid* Entry);
BOOLEAN MpScanListModeFilter(AdapterContext* Adapter, const BssDescriptor* Descriptor);
ULONG MpChannelToMhz(AdapterContext* Adapter, ULONG Channel);
ULONG MpSignalToRssiPercent(AdapterContext* Adapter, ULONG Signal);
LONG MpAverageRssi(AdapterContext* Adapter, LONG Sample);

// The scan and list OID family.
BOOLEAN MpQueryBssidListOid(AdapterContext* Adapter, OidQuery* Query);
BOOLEAN MpSetBssidListOid(AdapterContext* Adapter, OidSet* Set);
