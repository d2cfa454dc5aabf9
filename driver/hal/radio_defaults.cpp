// Start values of the radio layer's state.
#include "driver/hal/radio_defaults.h"

#include "driver/hal/channel/wireless_mode.h"
#include "driver/miniport/core/adapter.h"

namespace {

// Gives the radio state its start values; bWiFiAdhoc and PreambleMode must already be set, because
// both are read here.
constexpr ULONG kFalseAlarmLow = 37;
constexpr ULONG kFalseAlarmHigh = 512;
constexpr ULONG kDeadZoneRetryRatio = 20;

}  // namespace

void HalInitRadioDefaults(AdapterContext* Adapter) {
  HalInitModeTimings(Adapter);
  Adapter->FalseAlarmLow = kFalseAlarmLow;
  Adapter->FalseAlarmHigh = kFalseAlarmHigh;
  Adapter->DigLowSignal = 0;
  Adapter->ProtectionMode = 0;
  Adapter->PreambleState = Adapter->PreambleMode;
  // Lies outside the 0-100 signal range, so it cannot be mistaken for a measured strength.
  Adapter->SignalStrength = -1;
  Adapter->DeadZoneState = 0;
  Adapter->DeadZoneRetryRatio = kDeadZoneRetryRatio;
}
