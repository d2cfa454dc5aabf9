// Probe requests answered as they arrive: the scan of the receive ring for
// probe requests (and for the frame that restarts reception), and the
// probe response of the adapter's own access point or IBSS.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Answers the probe request of Length bytes when the adapter runs an
// access point, or an IBSS whose last beacon was its own, and the request
// asks for its SSID or for any: the probe response is built in the
// prepared-frame block and sent. TRUE when answered. Caller holds
// AdapterLock, not TxLock.
BOOLEAN MacAnswerProbeRequest(AdapterContext* Adapter, const UCHAR* Request, ULONG Length);
