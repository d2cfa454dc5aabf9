// What the transmit side calls in the MAC management and the security
// layer, declared where the owners' headers do not hold them (the owners'
// code defines each).
#pragma once

#include "driver/mac/scan/blocked_channels.h"
#include "driver/mac/security/security_frame.h"
#include "driver/mac/node/station_table.h"
#include "driver/miniport/core/frame_buffers.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// The channel-blocking check is the MAC's (driver/mac/scan/blocked_channels.h).
// The protected management frame is the security layer's
// (driver/mac/security/security_frame.h).
// The link check (Reason 1): sends the Null function frame to the access
// point, its buffer marked as the link check's.
void MacSendEmptyDataFrame(AdapterContext* Adapter, ULONG Reason);
// The access point's record of a frame's result for the station it went
// to is driver/mac/node/station_table.h's.
