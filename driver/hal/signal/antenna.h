// Antenna diversity and the dead-zone antenna switch: the antenna
// programming per RF chip type, the one-second evaluation with trials, the
// reaction to transmit failures, and the dead-zone check driven by receive
// errors with its window and inspect timers.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// The evaluation period that means "stopped".
inline constexpr ULONG kAntennaCheckStopped = 2048;

// Toggles the stored antenna and programs it, restarts the signal averages,
// clears the consecutive failures and logs event 16.
void HalSwitchAntenna(AdapterContext* Adapter);
// HalSwitchAntenna when the EEPROM and SoftwareAntennaDiversity allow it and
// the chip-maker AP flag is clear.
void HalSwitchAntennaIfEnabled(AdapterContext* Adapter);
// Under the same conditions: switch and restart the evaluation; TRUE. Else
// FALSE.
BOOLEAN HalRestartAntennaDiversity(AdapterContext* Adapter);
// Transmit completion of every frame.
void HalAntennaOnTxFailure(AdapterContext* Adapter);
void HalAntennaOnTxSuccess(AdapterContext* Adapter);
// The one-second evaluation (the timer's work).
void HalAntennaDiversityTimerCallback(AdapterContext* Adapter);
// Receive path: one receive error.
void HalDeadZoneAntennaCheck(AdapterContext* Adapter);
void HalDeadZoneThresholdTimerCallback(AdapterContext* Adapter);
void HalDeadZoneInspectTimerCallback(AdapterContext* Adapter);
