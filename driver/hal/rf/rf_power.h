// RF power-state switching.
#pragma once

#include "driver/hal/radio_state.h"

struct AdapterContext;

// Switches the RF to `State` (RfOn, RfOff, RfSleep, or RfOffDelayed, which
// runs as RfOff after a 1 s settling wait on the types that have one). A
// request made while a change runs is carried out by that change once it
// is done, so the last request always takes effect.
void HalSetRfPowerState(AdapterContext* Adapter, RfPowerStateValue State);
