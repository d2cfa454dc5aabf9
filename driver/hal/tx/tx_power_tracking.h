// Closed-loop TX power tracking of the dual-band chip: the gain index is
// stepped until the chip's thermal meter, averaged over three samples,
// matches the channel's EEPROM byte.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Tracking states.
inline constexpr UCHAR kTrackingMeasuring = 0;
inline constexpr UCHAR kTrackingWentUp = 1;
inline constexpr UCHAR kTrackingWentDown = 2;
inline constexpr UCHAR kTrackingBothWays = 3;
inline constexpr UCHAR kTrackingSettled = 6;

// The channel's bytes become the targets; the tracked indices start at
// their start values when still 0 and are programmed.
void HalTxPowerTrackingSetTargets(AdapterContext* Adapter, UCHAR Channel, UCHAR Cck, UCHAR Ofdm);
BOOLEAN HalTxPowerTrackingSettled(AdapterContext* Adapter);
// Cancels both tracking timers, clears the state and arms the step timer.
void HalRestartTxPowerTracking(AdapterContext* Adapter, UINT DelayMs);
// One tracking step.
void HalTxPowerTrackingStep(AdapterContext* Adapter);
// The step's probe when nothing was sent since the last one: a null-data
// frame to the BSS (To-DS), at the data rate when the last frame was OFDM,
// else at the management rate.
void HalSendTrackingProbe(AdapterContext* Adapter, UCHAR Ofdm);
void HalTxPowerTrackingTimerCallback(AdapterContext* Adapter);
void HalTxPowerTrackingResetTimerCallback(AdapterContext* Adapter);
// Hang-check step: a rate change after the rate power was applied restarts
// the tracking.
void HalTxPowerTrackingOnRateChange(AdapterContext* Adapter);
