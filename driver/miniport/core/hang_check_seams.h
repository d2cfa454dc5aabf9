// What the hang check calls in the rest of the driver: the hardware
// radio-switch poll and the radar check of the radio layer.
#pragma once

#include "driver/hal/channel/radar_detector.h"
#include "driver/miniport/core/radio_switch.h"

// MpPollRadioSwitch: driver/miniport/core/radio_switch.h.
// The periodic radar check of DFS is the radio layer's
// (driver/hal/channel/radar_detector.h).
