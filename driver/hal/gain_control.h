// Dynamic initial gain and the carrier-sense thresholds: the gain rows
// and CCK threshold levels, DIG from the false-alarm counters and DCST
// from the CCA counter.
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// Stores the gain index and writes its row (an index outside the RF
// type's range writes nothing).
void HalSetInitialGain(AdapterContext* Adapter, UCHAR Index);
// Stores the CCK carrier-sense level and writes it (CCK register 0x41).
void HalSetCckCsThreshold(AdapterContext* Adapter, UCHAR Level);
