// The running signal values of the radio layer kept per adapter: the last
// frame's strength and quality, the frame count of the average, the
// high-power flag, the LED bar level and the TX power control's signal
// class. (The current BSS's signal strength and its
// average are RadioState's SignalStrength and AveragedSignalStrength.)
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct SignalState {
  ULONG LastSignalStrength;
  ULONG LastSignalQuality;
  ULONG SignalFrameCount;
  UCHAR HighPowerOn;
  UCHAR SignalLedLevel;  // 1-5, 0 before the first frame
  UCHAR TxPowerSignalClass;
};
