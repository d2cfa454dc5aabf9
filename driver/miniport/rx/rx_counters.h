// The receive statistics: errors of every completed descriptor, and the
// frames and bytes of every converted packet by destination kind.
#pragma once

#include "driver/miniport/rx/rx_ring.h"

// Caller holds AdapterLock; the frame's header is inside the frame.
void MpCountRxErrors(AdapterContext* Adapter, const Rfd* Frame);
void MpCountRxFrame(AdapterContext* Adapter, const UCHAR* Destination, ULONG Length);
