// What the RF initialisation calls in the rest of the radio layer and the
// MAC management: the carrier-sense and gain settings, the wireless-mode
// programming, the channel's TX power, the antenna switch and the home
// channel. Each owner's file takes its declaration over when its code
// lands (until then radio_seams_interim.cpp gives each a body).
#pragma once

#include "platform/kernel/ndis_types.h"

struct AdapterContext;

// CCK carrier-sense level (CCK register 0x41).
void HalSetCckCsThreshold(AdapterContext* Adapter, UCHAR Level);
// Initial gain by index (gain rows of the baseband).
void HalSetInitialGain(AdapterContext* Adapter, UCHAR Index);
// Programs the wireless mode: band script, OFDM table, band settings.
void HalProgramWirelessMode(AdapterContext* Adapter, UCHAR Mode);
// The channel's CCK and OFDM TX power.
void HalApplyChannelTxPower(AdapterContext* Adapter, UCHAR Channel);
// Toggles the stored antenna and programs it.
void HalSwitchAntenna(AdapterContext* Adapter);
// The channel the station works on.
UCHAR MacGetHomeChannel(AdapterContext* Adapter);
