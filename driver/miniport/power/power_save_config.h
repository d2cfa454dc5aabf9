// The power-save configuration register, rewritten when the traffic-
// dependent power-save state changes.
#pragma once

struct AdapterContext;

// Caller holds AdapterLock.
void MpProgramPowerSaveConfig(AdapterContext* Adapter);
