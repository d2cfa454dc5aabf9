// What a running card shows from the machine's side: the station address
// the chip's address registers were programmed with, the RF chip on the
// board with the channel and power state its model derives from its
// registers, the chip's TSF, and the driver's event ring read through the
// event-log query.
#pragma once

#include "machine/card/adapter_card.h"
#include "machine/host/host_run.h"
#include "platform/kernel/ndis/ndis_types.h"

namespace machine {

// `miniport` is the card's instance, up. Waits for the deferred work due
// now (timers, DPCs, work items) before it looks, so nothing of the driver
// runs on the card while it is read.
HostCardState ReadCardState(AdapterCard& card, NDIS_HANDLE miniport);

}  // namespace machine
