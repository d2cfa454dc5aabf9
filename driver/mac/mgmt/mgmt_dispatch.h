// The receive dispatch of management frames (the receive pipeline calls
// MacReceiveMgmtFrame, declared with the receive path's calls).
#pragma once

#include "driver/miniport/rx/rx_seams.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct Rfd;

// Spectrum-management action frames from the current BSS, by action.
// TRUE always. Caller holds AdapterLock.
BOOLEAN MacReceiveActionFrame(AdapterContext* Adapter, const UCHAR* Frame, ULONG Length, Rfd* Record);
