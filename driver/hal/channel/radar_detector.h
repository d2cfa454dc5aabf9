// Radar detection on the 5 GHz channels that need it: with DFSEnable the
// driver samples the baseband's radar indicator every DFSInterval
// microseconds of the TSF (from the timer interrupt, the DFS timer in
// power-save mode 2, and every second hang check), keeps four sliding
// windows of the samples, and when any window's sum reaches its threshold
// leaves the network, indicates the media disconnected ("Radar signal is
// detected") and blocks the channel for 30 minutes.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr ULONG kRadarBlockMs = 1800000;

// The window lengths and thresholds; every count, flag and TSF field 0.
void HalInitRadarDetector(AdapterContext* Adapter);
// One sample (nothing without DFSEnable). Caller holds AdapterLock, which
// a detection lets go around its wait and the media indication.
void HalRadarDetectSample(AdapterContext* Adapter);
// The hang check's step: skips once after each sample, else samples.
void HalRadarDetectCheck(AdapterContext* Adapter);
// Programs the next sample DFSInterval microseconds of the TSF ahead.
void HalArmRadarTimer(AdapterContext* Adapter);
// Leaves the network and blocks the channel in use. Caller holds
// AdapterLock; it is let go around the 40 ms wait for the disassociation to
// leave and around the media indication.
void HalRadarDetected(AdapterContext* Adapter);
