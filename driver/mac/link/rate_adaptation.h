// The software transmit-rate adaptation: the data rate chosen from the
// signal after a join, the retries and failures of every completed data
// packet counted per observation period, a probe packet one rate higher
// every few packets, and the probation timer that at the end of each
// period moves the data rate up or down the twelve rates (the basic rate
// following). Rates are worked on as indices into the rate table {2, 4,
// 11, 22, 12, 18, 24, 36, 48, 72, 96, 108}.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct Tcb;

inline constexpr ULONG kRateIndexCount = 12;
inline constexpr USHORT kTopRateIndex = 11;

// Probation states: a decision was taken (the next data packet starts a
// new period), that first packet is on its way, a period is running.
inline constexpr ULONG kProbationDecided = 0;
inline constexpr ULONG kProbationFirstPacket = 1;
inline constexpr ULONG kProbationRunning = 2;

// Per rate index, the packets whose retries place them at that index.
struct RateHistogram {
  USHORT Slots[kRateIndexCount];
};

struct RateAdaptState {
  USHORT TopIndex;
  USHORT CurrentIndex;
  USHORT BasicIndex;  // moves only over rates whose RateSetting is 2
  ULONG ProbationState;
  USHORT SignalAverage;
  UCHAR FirstSample;
  USHORT SampleCount;
  UCHAR AverageValid;
  UCHAR UpgradeTry;
  ULONG PacketsSent;
  USHORT NormalPeriods;
  USHORT ProbePeriods;
  USHORT NormalFailed;
  USHORT NormalSucceeded;
  ULONG NormalRetries;
  ULONG NormalAttempts;
  ULONG ProbeAttempts;
  USHORT ProbeSucceeded;
  USHORT ProbeFailed;
  ULONG ProbeRetries;
  ULONG RetryRatio;  // smoothed retries per attempt, percent
  RateHistogram NormalHistogram;
  RateHistogram ProbeHistogram;
  USHORT SavedIndex;
  USHORT ProbeIndex;
  USHORT PeriodLimit;
  ULONG WeightComplement;  // 100 - RATE_PROBATION_X_K_WEIGHT
  ULONG ProbeInterval;
};

UCHAR MacRateFromIndex(ULONG Index);

// Start values; the basic index is left as it is.
void MacInitRateAdaptation(AdapterContext* Adapter);
// Cancels the probation timer, clears the period and the upgrade try, and
// starts from the start values.
void MacResetRateAdaptation(AdapterContext* Adapter);
// While linked: a new period (counters cleared, running, upgrade try when
// below the top rate); in every case the probation timer armed.
void MacRestartRateProbation(AdapterContext* Adapter);
// While linked: zeroes the period's counters and histograms.
void MacClearRatePeriod(AdapterContext* Adapter);
// The data rate after a join or a change of the rate set.
void MacSelectInitialRate(AdapterContext* Adapter);
// The data packet about to be written to the low ring: TRUE when it goes
// at the probe rate (the data rate word switched, the Tcb marked).
BOOLEAN MacSelectProbeRate(AdapterContext* Adapter, Tcb* T);
// After a probe packet was handed over: the rate before the probe back.
void MacRestoreRateAfterProbe(AdapterContext* Adapter);
// The data packet handed to the chip: counted in the period; after a
// decision it is the first packet of the next period.
void MacRateCountPacketSent(AdapterContext* Adapter, Tcb* T);
// A data packet of the low ring completed with the status word of its last
// descriptor (byte 0 the retries, bit 15 success): the first packet after
// a decision starts the next period, every packet of a running period is
// recorded.
void MacRateTxCompleted(AdapterContext* Adapter, Tcb* T, ULONG Status);
void MacRecordTxResult(AdapterContext* Adapter, ULONG Status, Tcb* T);

BOOLEAN MacIsRateInBssSet(AdapterContext* Adapter, UCHAR Rate);
USHORT MacNextHigherRateIndex(AdapterContext* Adapter, USHORT Index);
USHORT MacNextLowerRateIndex(AdapterContext* Adapter, USHORT Index);
ULONG MacFallbackRatio(AdapterContext* Adapter);
USHORT MacFallbackRateIndex(AdapterContext* Adapter);
USHORT MacUpgradeRateIndex(AdapterContext* Adapter);
BOOLEAN MacSignalAllowsUpgrade(AdapterContext* Adapter);
BOOLEAN MacSignalAllowsFallback(AdapterContext* Adapter);
