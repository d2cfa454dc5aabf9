// The counters over their OIDs, each into the zeroed 100-byte buffer.
#include "adapterlib/status/statistics_getters.h"

#include "adapterlib/settings/setting_request.h"
#include "driver/miniport/oid/vendor_diagnostics_oids.h"
#include "platform/kernel/ndis/ndis_oids.h"

namespace tamsolib {
namespace {

// Fetches every counter with a request of its own, so the values from one call are close in time
// but not one snapshot. The position in a table is the position in the caller's array, so
// reordering entries changes what callers read at each index.
constexpr uint32_t kStatisticsOids[kStatisticsCount] = {
    OID_GEN_XMIT_OK,           OID_GEN_XMIT_ERROR,         OID_ZX_TX_RETRY_COUNT,      OID_ZX_INT_0400_COUNT,
    OID_ZX_INT_0800_COUNT,     OID_GEN_RCV_OK,             OID_ZX_RX_DATA_FRAME_COUNT, OID_ZX_RX_RETRY_COUNT,
    OID_ZX_RX_COUNT_UNDER_500, OID_ZX_RX_COUNT_500_TO_999, OID_ZX_RX_COUNT_1000_UP,    OID_ZX_RX_BSS_FRAME_COUNT};
constexpr uint32_t kExtendedStatisticsOids[kExtendedStatisticsCount] = {OID_ZX_TRAFFIC_BYTE_COUNT,
                                                                         OID_ZX_RX_DATA_BYTE_COUNT};

}  // namespace

void ZX_GetStatistics(uint32_t out[kStatisticsCount]) {
  for (int i = 0; i < kStatisticsCount; ++i) out[i] = QuerySettingWord(kStatisticsOids[i]);
}

void ZX_GetExtendedStatistics(uint64_t out[kExtendedStatisticsCount]) {
  // Read as 64 bits, because a 32-bit word would wrap at 4294967296 bytes.
  for (int i = 0; i < kExtendedStatisticsCount; ++i) out[i] = QuerySetting(kExtendedStatisticsOids[i]).Quad();
}

// Both pointers are written unconditionally, so neither may be null.
void ZX_GetEncKeyMatchStatistics(uint32_t* first, uint32_t* second) {
  *first = QuerySettingWord(OID_ZX_KEY_MATCH_STAT_1);
  *second = QuerySettingWord(OID_ZX_KEY_MATCH_STAT_2);
}

}  // namespace tamsolib
