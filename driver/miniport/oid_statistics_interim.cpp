// Interim receive counters, until the receive path's own counters replace
// this file: nothing is received yet, so every receive counter reads 0.
#include "driver/miniport/oid_statistics.h"

ULONGLONG MpReceiveStatistic(AdapterContext* Adapter, RxStatistic Which) { return 0; }
