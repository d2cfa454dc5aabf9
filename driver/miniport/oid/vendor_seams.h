// What the vendor mode OIDs call in other parts of the driver: the radio
// switch, and the spectrum management's test generator.
#pragma once

#include "driver/mac/dot11h/dot11h.h"
#include "driver/miniport/core/radio_switch.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// MpSetRadioOff, MpPollRadioSwitch: driver/miniport/core/radio_switch.h.
// The spectrum management's test generator (MacGenerateSpectrumFrame):
// driver/mac/dot11h/dot11h.h.
