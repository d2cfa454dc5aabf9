// The 802.11h group of AdapterContext: the pending channel switch (the
// send path holds data traffic while it is set), the power capability sent
// in association requests, the TPC report test values, the minimum
// receive level of each rate, the measurement request kept for its start,
// the last Quiet element of the BSS, and the test generator's frame
// buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/ndis/ndis_types.h"

inline constexpr UINT kRateLevelEntries = 12;
inline constexpr UINT kTestSpectrumFrameBytes = 256;

// One row of RateLevelTable: the hardware rate index, the rate in Mb/s (5
// stands for 5.5) and the least receive level (dBm) the rate needs.
struct RateLevelEntry {
  UCHAR RateIndex;
  UCHAR RateMbps;
  int8_t MinimumLevelDbm;
};
static_assert(sizeof(RateLevelEntry) == 3);
static_assert(offsetof(RateLevelEntry, MinimumLevelDbm) == 2);

// A measurement request accepted and kept until its report.
struct PendingMeasurementRecord {
  UCHAR DialogToken;   // of the request frame
  UCHAR ElementToken;  // of the Measurement Request element
  UCHAR Mode;
  UCHAR Type;
  UCHAR Channel;
  ULONGLONG StartTime;  // TSF microseconds
  ULONG Duration;       // whole thousands, at least 1,000
};

// The Quiet element's fields as the BSS last announced them.
struct QuietElementRecord {
  UCHAR Count;
  UCHAR Period;
  USHORT Duration;
  USHORT Offset;
};

struct SpectrumState {
  UCHAR ChannelSwitchPending;  // data traffic is held until the switch
  UCHAR ChannelSwitchTarget;
  int8_t PowerCapabilityMin;  // dBm
  int8_t PowerCapabilityMax;
  UCHAR TpcReportTestValues[2];
  RateLevelEntry RateLevelTable[kRateLevelEntries];
  PendingMeasurementRecord PendingMeasurement;
  UCHAR MeasurementStored;   // PendingMeasurement waits for its start
  UCHAR MeasurementRunning;  // its report timer is armed
  QuietElementRecord QuietElement;
  UCHAR QuietElementSeen;
  UCHAR TestSpectrumFrame[kTestSpectrumFrameBytes];
  USHORT TestSpectrumFrameLength;
};
