// Air duration of a frame for the transmit path's burst accounting.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Air duration in microseconds of a frame of `Length` bytes of the given
// destination kind at the current rate; 0 when it cannot be computed.
USHORT HalComputePacketDuration(AdapterContext* Adapter, UINT Length, UCHAR DestinationKind);
