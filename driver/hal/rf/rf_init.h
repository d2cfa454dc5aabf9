// RF and baseband initialisation: HalInitRf at NIC start and after a reset,
// the full initialisation of each RF chip that has one, and the dual-band
// chip's loaders and band settings that the band selection reuses.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Finishes the RX configuration, captures the hardware 3-wire mode, runs
// the RF chip's initialisation, sets the initial gain and the wireless
// mode and arms TX power tracking. Returns TRUE.
BOOLEAN HalInitRf(AdapterContext* Adapter);

void HalInitRfMaxim2825(AdapterContext* Adapter, UCHAR Channel);  // type 8 (channel unused)
void HalInitRfZpx6B01(AdapterContext* Adapter, UCHAR Channel);    // type 9
void HalInitRfZpx6B01v2(AdapterContext* Adapter, UCHAR Channel);  // type 11
void HalInitRfZpx6B02(AdapterContext* Adapter, UCHAR Channel);    // type 10

// Type 10: the AGC table, the OFDM table of the current mode and chip
// revision, and the band's settings.
void HalLoadAgcTable(AdapterContext* Adapter);
void HalLoadOfdmBbTable(AdapterContext* Adapter);
void HalApplyBandBbSettings(AdapterContext* Adapter, UCHAR Mode);
