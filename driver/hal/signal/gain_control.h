// Dynamic initial gain and the carrier-sense thresholds: the gain rows
// and CCK threshold levels, DIG from the false-alarm counters and DCST
// from the CCA counter.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Stores the gain index and writes its row (an index outside the RF
// type's range writes nothing).
void HalSetInitialGain(AdapterContext* Adapter, UCHAR Index);
// Stores the CCK carrier-sense level and writes it (CCK register 0x41).
void HalSetCckCsThreshold(AdapterContext* Adapter, UCHAR Level);
// Writes the stored level (not in mode 1; level 2 at most while the
// averaged signal is below 30).
void HalApplyCckThresholdLevel(AdapterContext* Adapter);
// Hang-check steps: DIG (with DIG set, no survey, associated or in an IBSS)
// and DCST (called with bDCST set).
void HalDynamicInitialGain(AdapterContext* Adapter);
void HalDynamicCsThreshold(AdapterContext* Adapter);
// One step of the OFDM carrier-sense threshold within the RF type's bounds,
// logged as event 28.
void HalRaiseCsThreshold(AdapterContext* Adapter);
void HalLowerCsThreshold(AdapterContext* Adapter);
