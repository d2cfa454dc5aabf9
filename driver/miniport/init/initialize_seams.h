// What initialisation and halt call in code not written yet: the radio
// layer's revision, beacon-flag, radar and LED set-up, the MAC
// management's rate-adaptation, 802.11h and access-point start values, its
// stop, its LED switch and the survey's stop request. Each owner's file takes its
// declaration over when its code lands.
#pragma once

#include "driver/hal/channel/radar_detector.h"
#include "driver/mac/link/led_patterns.h"
#include "driver/mac/dot11h/dot11h.h"
#include "driver/mac/node/station_table.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Radio layer.
// The radar detector's start values are its own (driver/hal/channel/radar_detector.h).

// MAC management.
// Start values of the rate adaptation.
void MacInitRateAdaptation(AdapterContext* Adapter);
// 802.11h start values (MacInitSpectrumDefaults): driver/mac/dot11h/dot11h.h.
// The access point's station table emptied.
// Stops the 802.11 activity at halt (leaves the network, cancels the MAC
// and radio timers).
void MacStop(AdapterContext* Adapter);
// Asks a running site survey to stop.
void MacRequestSurveyStop(AdapterContext* Adapter);
