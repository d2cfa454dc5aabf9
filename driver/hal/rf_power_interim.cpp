// Interim body of the air-time computation of the send paths, until the
// transmit side's code replaces this file: no air duration is known (0:
// the burst logic then marks no member).
#include "driver/hal/packet_duration.h"
#include "driver/miniport/adapter.h"

USHORT HalComputePacketDuration(AdapterContext* Adapter, UINT Length, UCHAR DestinationKind) {
  return 0;
}
