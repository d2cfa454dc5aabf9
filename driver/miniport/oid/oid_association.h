// What the association OIDs share with the rest of the driver: the
// disconnect by the upper layer (also used by the radio switch and the
// vendor mode OIDs), the desired-rates setting and the configuration record
// applied to the radio.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Drops the link (a disassociation to the BSS) or leaves the IBSS, and
// reports the media disconnected (reason 10); ClearKeys also clears every
// key. Takes AdapterLock itself and indicates the media state after letting
// it go: the caller holds no spin lock.
void MpDisconnect(AdapterContext* Adapter, BOOLEAN ClearKeys);
// The rate settings from an NDIS rate list (bit 7: basic; unknown rates
// skipped), then the supported rates and the rate set rebuilt and, with a
// link, the BSS's rates adopted again. Caller holds AdapterLock.
void MpSetDesiredRates(AdapterContext* Adapter, const UCHAR* Rates, ULONG Count);
// Applies the stored configuration record: the beacon period, and the
// channel of its DSConfig frequency when the scan list holds it. Caller
// holds AdapterLock.
void MacSetConfiguration(AdapterContext* Adapter);
