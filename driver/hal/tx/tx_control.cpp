// The air time of a frame for the send path's burst accounting: at the
// data rate for a directed frame, at the basic rate (long preamble) for
// any other.
#include "driver/hal/tx/packet_duration.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/tx_air_time.h"

USHORT HalComputePacketDuration(AdapterContext* Adapter, UINT Length, UCHAR DestinationKind) {
  USHORT duration = 0;
  if (DestinationKind == kDestinationDirected) {
    MpComputeTxDuration(Adapter, Length, static_cast<UCHAR>(Adapter->DataRate), &duration, FALSE);
  } else {
    MpComputeTxDuration(Adapter, Length, static_cast<UCHAR>(Adapter->BasicRate), &duration, TRUE);
  }
  return duration;
}
