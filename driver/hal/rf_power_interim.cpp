// Interim bodies of the radio calls the send and status paths make, until
// the radio layer's TX power and air-time code replaces this file: the TX
// power reset has no state to reset yet, and no air duration is known (0:
// the burst logic then marks no member).
#include "driver/hal/packet_duration.h"
#include "driver/hal/rf_power.h"
#include "driver/miniport/adapter.h"

void HalResetRateTxPower(AdapterContext* Adapter) {}

USHORT HalComputePacketDuration(AdapterContext* Adapter, UINT Length, UCHAR DestinationKind) {
  return 0;
}
