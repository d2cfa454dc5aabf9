// What the radio layer calls in the MAC management, declared where the
// MAC layer's own headers do not yet hold them (the MAC's code defines
// each).
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// The home channel is the MAC's (MacGetHomeChannel, driver/mac/node/connection.h).
// Builds the rate set of the mode; its status.
NDIS_STATUS MacBuildRateSet(AdapterContext* Adapter, UCHAR Mode, ULONG Arg);
// The rate adaptation: its reset (the probation timer cancelled) and the
// choice of the data rate after a rate set is applied.
void MacResetRateAdaptation(AdapterContext* Adapter);
void MacSelectInitialRate(AdapterContext* Adapter);
// The dual-band chip's band scripts are the MAC's (driver/mac/scan/band_scripts.h).
// The connection's disconnect (a disassociation from the BSS, or the
// IBSS left), with or without clearing the keys.
void MpDisconnect(AdapterContext* Adapter, BOOLEAN ClearKeys);
