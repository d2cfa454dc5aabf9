// The statistics OIDs (oid_statistics.cpp): MpQueryStatisticsCounter maps
// an OID to its 64-bit counter.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// The counter of a statistics OID; 0 and NDIS_STATUS_NOT_SUPPORTED for an
// OID that is not one.
[[nodiscard]] NDIS_STATUS MpQueryStatisticsCounter(AdapterContext* Adapter, NDIS_OID Oid,
                                                   ULONGLONG* Counter);

// The receive path's counters the statistics report.
enum class RxStatistic {
  FramesOk,
  NoBuffer,
  CrcErrors,
  DirectedBytes,
  DirectedFrames,
  MulticastBytes,
  MulticastFrames,
  BroadcastBytes,
  BroadcastFrames,
};
// The receive path's counters (rx_counters.cpp).
ULONGLONG MpReceiveStatistic(AdapterContext* Adapter, RxStatistic Which);
