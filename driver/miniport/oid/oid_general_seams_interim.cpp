// Interim bodies of the general OID cases' calls into code not written
// yet: no survey saves a rate, so the saved rate is the current one; the
// adapter's rate set is taken as the full set of every standard rate, so
// the highest rate is that of the wireless mode (802.11b: 11 Mb/s; 5 GHz
// OFDM or 802.11b/g: 54 Mb/s; no mode: none).
#include "driver/miniport/oid/oid_general_seams.h"

#include "driver/miniport/core/adapter.h"

UCHAR MacSurveySavedDataRate(AdapterContext* Adapter) { return Adapter->CurrentTxRate; }

UCHAR HalHighestRateOfCurrentSet(AdapterContext* Adapter) {
  switch (Adapter->CurrentWirelessMode) {
    case kWirelessModeB: return 22;
    case kWirelessMode5GHz:
    case kWirelessModeG: return 108;
    default: return 0;
  }
}
