// What the hang check calls in code not yet built by its owners: the
// hardware radio-switch poll of the link supervision and the radar check
// of the radio layer. hang_check_seams_interim.cpp gives each an empty
// body until the owner's header takes its declaration over.
#pragma once

#include "driver/hal/radar_detector.h"

struct AdapterContext;

// Reads the hardware radio switch and switches the radio off or on when
// it moved.
void MpPollRadioSwitch(AdapterContext* Adapter);
// The periodic radar check of DFS is the radio layer's
// (driver/hal/radar_detector.h).
