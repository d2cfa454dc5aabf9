// The start values of the radio layer's own state, part of the PHY
// defaults at initialisation.
#pragma once

struct AdapterContext;

// Per-mode timing records, the DIG false-alarm limits (37 and 512), the
// protection mode 0, the preamble state from PreambleMode, the dead zone
// idle with the retry ratio 20, and the signal strength -1.
void HalInitRadioDefaults(AdapterContext* Adapter);
