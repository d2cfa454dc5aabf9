// Interim power-save configuration, until the radio-switch and link code
// that owns the register replaces this file: nothing is programmed.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/power/power_save_config.h"

void MpProgramPowerSaveConfig(AdapterContext* Adapter) {}
