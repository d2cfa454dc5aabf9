// What the radar detector keeps per adapter: four sliding windows over the
// samples of the baseband's radar indicator, with their lengths,
// thresholds, histories and sums, and the TSF bookkeeping of the samples.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr UINT kRadarWindows = 4;
inline constexpr UINT kRadarHistory = 100;

struct RadarDetectorState {
  ULONG WindowLength[kRadarWindows];
  ULONG WindowThreshold[kRadarWindows];
  ULONG History[kRadarWindows][kRadarHistory];  // index 0 newest
  ULONG WindowSum[kRadarWindows];
  ULONG CurrentWindow;
  ULONG WorkingSum;
  UCHAR Detected;
  ULONG CurrentTsf;
  ULONG PreviousTsf;
  ULONG NextTsf;      // the TSF target of the next sample
  ULONG SampleCount;  // also the hang check's skip flag
};
