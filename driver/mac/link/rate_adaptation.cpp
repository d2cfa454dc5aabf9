// The transmit-rate adaptation (see rate_adaptation.h): the initial rate,
// the per-packet statistics, the probe packets and the probation timer's
// decisions.
#include "driver/mac/link/rate_adaptation.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/rate/rate_state.h"
#include "driver/hal/rf/rf_chip_types.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/event_ring.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/rx/rx_seams.h"

namespace {

constexpr USHORT kLowestOfdmIndex5GHz = 4;  // 6 Mb/s, the lowest 5 GHz rate
constexpr USHORT kPeriodLimit = 2;
constexpr ULONG kProbeInterval = 5;
constexpr USHORT kSamplesBeforeValid = 50;
constexpr UCHAR kSettingBasic = 2;
constexpr ULONG kReasonUpgrade = 26;
constexpr ULONG kReasonFallback = 27;
constexpr USHORT kTxSucceeded = 0x8000;

RateAdaptState& State(AdapterContext* Adapter) { return Adapter->RateAdapt; }
bool Linked(const AdapterContext* Adapter) { return Adapter->LinkUp != 0 || Adapter->IbssLinkUp != 0; }
bool Mode5GHz(const AdapterContext* Adapter) { return Adapter->CurrentWirelessMode == kWirelessMode5GHz; }
bool DualBandRf(const AdapterContext* Adapter) { return Adapter->RfChipType == RfZpx6B02; }

// The array order must match the rate table's indices. An index out of range gives 0, which never
// equals kSettingBasic, so the basic-rate searches pass over it.
UCHAR SettingOfIndex(const AdapterContext* Adapter, USHORT Index) {
  const UCHAR settings[kRateIndexCount] = {
      Adapter->RateSetting1,  Adapter->RateSetting2,  Adapter->RateSetting5_5, Adapter->RateSetting11,
      Adapter->RateSetting6,  Adapter->RateSetting9,  Adapter->RateSetting12,  Adapter->RateSetting18,
      Adapter->RateSetting24, Adapter->RateSetting36, Adapter->RateSetting48,  Adapter->RateSetting54};
  return Index < kRateIndexCount ? settings[Index] : 0;
}

// The histogram slot of a packet sent at Index with Retries retries: one
// slot lower per fallback step of retries, the lowest rate of the band at
// the bottom.
USHORT HistogramSlot(AdapterContext* Adapter, USHORT Index, ULONG Retries) {
  // A step of 0 counts as 1 to avoid dividing by zero. A packet sent at index 11 with 5 retries
  // and a step of 2 lands in slot 11 - 2 = 9. The signed type lets many retries go below zero and
  // be caught by the test.
  const ULONG step = Adapter->FallbackStepValue != 0 ? Adapter->FallbackStepValue : 1;
  const LONG slot = static_cast<LONG>(Index) - static_cast<LONG>(Retries / step);
  if (slot > 0) return static_cast<USHORT>(slot);
  return Mode5GHz(Adapter) ? kLowestOfdmIndex5GHz : 0;
}

// Keeps the index, both rate words and the transmit power in step. A probe changes just the index
// and DataRate, so its undo needs no power change.
void SetDataIndex(AdapterContext* Adapter, USHORT Index) {
  State(Adapter).CurrentIndex = Index;
  const UCHAR rate = MacRateFromIndex(Index);
  Adapter->DataRate = rate;
  Adapter->CurrentTxRate = rate;
  HalSetRateTxPower(Adapter, rate);
}

// Ends a period without a decision. While linked, the restart zeroes the packet counters, but
// RetryRatio and the period counts survive, so evidence builds up over periods.
void RearmProbation(AdapterContext* Adapter) { MacRestartRateProbation(Adapter); }

USHORT RaiseBasicIndex(AdapterContext* Adapter) {
  RateAdaptState& s = State(Adapter);
  // Looks for the next index above whose setting is basic and keeps the old one when there is
  // none. It does not look at the data rate; the caller steps back if the result is too high.
  for (USHORT i = static_cast<USHORT>(s.BasicIndex + 1); i < kRateIndexCount; ++i) {
    if (SettingOfIndex(Adapter, i) == kSettingBasic) {
      s.BasicIndex = i;
      break;
    }
  }
  return s.BasicIndex;
}

USHORT LowerBasicIndex(AdapterContext* Adapter) {
  RateAdaptState& s = State(Adapter);
  // The test comes before the decrement, so the unsigned index stops at 0 and the search starts
  // one below the present basic index.
  for (USHORT i = s.BasicIndex; i-- > 0;) {
    if (SettingOfIndex(Adapter, i) == kSettingBasic) {
      s.BasicIndex = i;
      break;
    }
  }
  return s.BasicIndex;
}

void ApplyBasicIndex(AdapterContext* Adapter) {
  Adapter->BasicRate = MacRateFromIndex(State(Adapter).BasicIndex);
  HalWrite16(Adapter, RegBasicRates, Adapter->BasicRateBitmap);
}

// The rate a survey saved, or the signal's rate for the mode.
UCHAR InitialRateBySignal(AdapterContext* Adapter) {
  // An average of -1 means there is none yet, so the latest strength is used.
  const LONG s = Adapter->AveragedSignalStrength != -1 ? Adapter->AveragedSignalStrength : Adapter->SignalStrength;
  const UCHAR mode = Adapter->CurrentWirelessMode;
  const UCHAR saved = Adapter->Survey.SavedTxRate;
  if (mode == kWirelessModeB) return 22;
  struct Step {
    LONG Above;
    UCHAR Rate;
  };
  if (mode == kWirelessMode5GHz) {
    // Indices up to 4 are the rates that are not OFDM and the lowest OFDM rate, so all of them
    // become 12, the lowest rate of this band.
    if (Adapter->SurveyRunning) return HalRateToHwIndex(saved) <= 4 ? 12 : saved;
    constexpr Step steps[] = {{40, 108}, {35, 96}, {30, 72}, {25, 48}, {20, 36}, {15, 24}};
    for (const Step& step : steps) {
      if (s > step.Above) return step.Rate;
    }
    return 12;
  }
  if (Adapter->SurveyRunning) return saved;
  // Scanned from the top with a strict comparison: strength 40 fails the 50 and 40 steps and gets
  // 72, and 20 or less gets rate 2.
  constexpr Step steps[] = {{50, 108}, {40, 96}, {35, 72}, {30, 48}, {25, 36}, {20, 22}};
  for (const Step& step : steps) {
    if (s > step.Above) return step.Rate;
  }
  return 2;
}

}  // namespace

// An index past the table gives the top rate instead of reading beyond the array.
UCHAR MacRateFromIndex(ULONG Index) { return Index < kRateIndexCount ? kStandardRates[Index] : kStandardRates[kTopRateIndex]; }

void MacClearRatePeriod(AdapterContext* Adapter) {
  // Without a link nothing is cleared; the counts then stay until a restart or a clear with the
  // link up.
  if (!Linked(Adapter)) return;
  RateAdaptState& s = State(Adapter);
  s.PacketsSent = 0;
  s.NormalFailed = s.NormalSucceeded = 0;
  s.NormalRetries = s.NormalAttempts = 0;
  s.ProbeAttempts = s.ProbeRetries = 0;
  s.ProbeSucceeded = s.ProbeFailed = 0;
  s.NormalHistogram = {};
  s.ProbeHistogram = {};
}

void MacInitRateAdaptation(AdapterContext* Adapter) {
  RateAdaptState& s = State(Adapter);
  // With both indices at 0 no probe or upgrade is possible, so MacSelectInitialRate must run after
  // this to set the real ones.
  s.TopIndex = 0;
  s.CurrentIndex = 0;
  s.NormalPeriods = s.ProbePeriods = 0;
  s.SignalAverage = 0;
  s.SampleCount = 0;
  s.AverageValid = 0;
  s.UpgradeTry = 0;
  s.FirstSample = 1;
  s.ProbationState = kProbationRunning;
  Adapter->RATE_PROBATION_TIME_UNIT_NUMBER = kPeriodLimit;
  Adapter->UPGRADE_TRY_PERIOD = kProbeInterval;
  s.PeriodLimit = kPeriodLimit;
  s.ProbeInterval = kProbeInterval;
  // The clamp keeps the unsigned complement from wrapping; a weight of 30 gives 70. RetryRatio
  // needs no reset here, because the first period after NormalPeriods is 0 replaces it.
  const ULONG weight = Adapter->RATE_PROBATION_X_K_WEIGHT <= 100 ? Adapter->RATE_PROBATION_X_K_WEIGHT : 100;
  s.WeightComplement = 100 - weight;
  MacClearRatePeriod(Adapter);
}

void MacResetRateAdaptation(AdapterContext* Adapter) {
  BOOLEAN cancelled = FALSE;
  // The timer is not armed again here; that takes a call of MacRestartRateProbation.
  NdisMCancelTimer(MpTimer(Adapter, TimerId::RateProbation), &cancelled);
  MacClearRatePeriod(Adapter);
  State(Adapter).UpgradeTry = 0;
  MacInitRateAdaptation(Adapter);
}

void MacRestartRateProbation(AdapterContext* Adapter) {
  RateAdaptState& s = State(Adapter);
  if (Linked(Adapter)) {
    MacClearRatePeriod(Adapter);
    s.ProbationState = kProbationRunning;
    // The place where probing is switched on; the probation timer switches it off at the start of
    // each run.
    if (s.CurrentIndex < s.TopIndex) s.UpgradeTry = 1;
  }
  // Armed without a link too, so the timer keeps coming round and finds the link once it is up.
  NdisMSetTimer(MpTimer(Adapter, TimerId::RateProbation), Adapter->RATE_PROBATION_TIME_UNIT);
}

BOOLEAN MacIsRateInBssSet(AdapterContext* Adapter, UCHAR Rate) {
  // In G mode 6, 9 and 12 Mb/s never count as part of the set, so a step up from index 3 goes to
  // index 7 at the earliest.
  if (Adapter->CurrentWirelessMode == kWirelessModeG && (Rate == 12 || Rate == 18 || Rate == 24)) return FALSE;
  const ULONG count = Adapter->BssRateCount < kBssRateSetRoom ? Adapter->BssRateCount : kBssRateSetRoom;
  for (ULONG i = 0; i < count; ++i) {
    // The basic flag is masked off, since a rate byte in the set may carry it.
    if ((Adapter->BssRates[i] & ~kRateBasicFlag) == Rate) return TRUE;
  }
  return FALSE;
}

// Skips rates outside the BSS set, but the top index ends the search and is returned without being
// checked against the set.
USHORT MacNextHigherRateIndex(AdapterContext* Adapter, USHORT Index) {
  if (Index >= kTopRateIndex) return kTopRateIndex;
  USHORT i = Index;
  do {
    ++i;
  } while (i < kTopRateIndex && !MacIsRateInBssSet(Adapter, MacRateFromIndex(i)));
  return i;
}

USHORT MacNextLowerRateIndex(AdapterContext* Adapter, USHORT Index) {
  const bool band5 = Mode5GHz(Adapter);
  // The guards return the band's lowest index directly and keep the decrement below from wrapping.
  // In the loop, index 0 ends the search without a check against the set.
  if (band5 && Index < 5) return kLowestOfdmIndex5GHz;
  if (!band5 && Index < 2) return 0;
  USHORT i = Index;
  do {
    --i;
  } while (i > 0 && !MacIsRateInBssSet(Adapter, MacRateFromIndex(i)));
  if (band5 && i < kLowestOfdmIndex5GHz) i = kLowestOfdmIndex5GHz;
  return i;
}

void MacSelectInitialRate(AdapterContext* Adapter) {
  RateAdaptState& s = State(Adapter);
  const UCHAR highest = HalGetHighestRate(Adapter, Adapter->CurrentWirelessMode, Adapter->BssRates, Adapter->BssRateCount);
  s.TopIndex = HalRateToHwIndex(highest);
  // Without adaptation, or in an IBSS, the rate is fixed at the highest one, or at the default
  // when no highest is found.
  if (!Adapter->bRateAdaptive || Adapter->IbssLinkUp) {
    const UCHAR rate = highest != 0 ? highest : static_cast<UCHAR>(HalGetDefaultRate(Adapter));
    Adapter->DataRate = rate;
    Adapter->CurrentTxRate = rate;
    s.CurrentIndex = HalRateToHwIndex(rate);
  } else {
    // The signal's rate may not be in the BSS set, so the index walks down to one that is; index 0
    // is taken either way.
    USHORT i = HalRateToHwIndex(InitialRateBySignal(Adapter));
    while (!MacIsRateInBssSet(Adapter, MacRateFromIndex(i)) && i > 0) --i;
    const UCHAR rate = MacRateFromIndex(i);
    Adapter->DataRate = rate;
    Adapter->CurrentTxRate = rate;
    s.CurrentIndex = i;
  }
  HalSetRateTxPower(Adapter, static_cast<UCHAR>(Adapter->DataRate));
}

void MacRecordTxResult(AdapterContext* Adapter, ULONG Status, Tcb* T) {
  if (!Linked(Adapter)) return;
  RateAdaptState& s = State(Adapter);
  const ULONG retries = Status & 0xFF;
  const bool ok = (Status & kTxSucceeded) != 0;
  if (T->RateProbe != 0) {
    T->RateProbe = 0;
    // The first transmission counts as an attempt, so 3 retries make 4 attempts. Probes go into
    // their own counters and never affect the retry ratio.
    s.ProbeAttempts += retries + 1;
    (ok ? s.ProbeSucceeded : s.ProbeFailed) += 1;
    s.ProbeRetries += retries;
    // Uses ProbeIndex because CurrentIndex is normally back at the old rate when the probe
    // completes.
    s.ProbeHistogram.Slots[HistogramSlot(Adapter, s.ProbeIndex, retries)] += 1;
    return;
  }
  s.NormalAttempts += retries + 1;
  (ok ? s.NormalSucceeded : s.NormalFailed) += 1;
  s.NormalRetries += retries;
  const USHORT index = HalRateToHwIndex(static_cast<UCHAR>(Adapter->DataRate));
  s.NormalHistogram.Slots[HistogramSlot(Adapter, index, retries)] += 1;
}

BOOLEAN MacSelectProbeRate(AdapterContext* Adapter, Tcb* T) {
  RateAdaptState& s = State(Adapter);
  T->RateProbe = 0;
  // With an interval of 5, the 5th, 10th and 15th packets of a period are probes. The zero test
  // must stay ahead of the modulo.
  if (!Adapter->bRateAdaptive || !s.UpgradeTry || s.ProbeInterval == 0 ||
      (s.PacketsSent + 1) % s.ProbeInterval != 0 || s.CurrentIndex >= s.TopIndex) {
    return FALSE;
  }
  // Saved for MacRestoreRateAfterProbe, which has to run once the packet is written; until then
  // the shared rate word holds the probe rate for any other packet too.
  s.SavedIndex = s.CurrentIndex;
  s.ProbeIndex = MacNextHigherRateIndex(Adapter, s.CurrentIndex);
  s.CurrentIndex = s.ProbeIndex;
  Adapter->DataRate = MacRateFromIndex(s.ProbeIndex);
  T->RateProbe = 1;
  return TRUE;
}

void MacRestoreRateAfterProbe(AdapterContext* Adapter) {
  RateAdaptState& s = State(Adapter);
  // A probe index is at least 1, so a current index of 0 means there is no probe to undo. Call
  // this just after a probe, as SavedIndex is not refreshed for other packets.
  if (!s.UpgradeTry || s.CurrentIndex == 0) return;
  s.CurrentIndex = s.SavedIndex;
  Adapter->DataRate = MacRateFromIndex(s.SavedIndex);
}

void MacRateCountPacketSent(AdapterContext* Adapter, Tcb* T) {
  RateAdaptState& s = State(Adapter);
  s.PacketsSent += 1;
  // Moving the state on at once makes sure that a single packet carries the marker.
  if (s.ProbationState == kProbationDecided) {
    T->FirstPacketMarker = 1;
    s.ProbationState = kProbationFirstPacket;
  }
}

void MacRateTxCompleted(AdapterContext* Adapter, Tcb* T, ULONG Status) {
  RateAdaptState& s = State(Adapter);
  if (T->FirstPacketMarker != 0) {
    T->FirstPacketMarker = 0;
    // A marker left from before a reset finds another state and starts nothing.
    if (s.ProbationState == kProbationFirstPacket) {
      s.ProbationState = kProbationRunning;
      if (Adapter->bRateAdaptive) MacRestartRateProbation(Adapter);
    }
  }
  // Comes after the restart, which clears the counters, so the first packet is itself counted in
  // the new period. Packets that complete between a decision and that moment were sent around the
  // rate change and are not recorded.
  if (s.ProbationState == kProbationRunning) MacRecordTxResult(Adapter, Status, T);
  T->RateProbe = 0;
}

void MacUpdateRateSignalAverage(AdapterContext* Adapter, Rfd* Frame) {
  if (!Linked(Adapter)) return;
  const UCHAR fc = Frame->Data[0];
  // Type bits 2 and 3 select data frames; 0x80 to 0x83 is a beacon with any version bits.
  const bool data = (fc & 0x0C) == 0x08;
  const bool beacon = fc >= 0x80 && fc <= 0x83;
  if (!data && !beacon) return;
  RateAdaptState& s = State(Adapter);
  const LONG strength = Adapter->SignalStrength < 0 ? 0 : Adapter->SignalStrength;
  if (s.FirstSample) {
    s.SignalAverage = static_cast<USHORT>(strength);
    s.FirstSample = 0;
  } else {
    // With average 50 and strength 90 the result is 5200 / 100 = 52. The division truncates, so
    // the average rises only when a sample is at least 20 above it, while a sample of 49 already
    // lowers it to 49.
    s.SignalAverage = static_cast<USHORT>((95u * s.SignalAverage + 5u * static_cast<ULONG>(strength)) / 100u);
  }
  if (!s.AverageValid) {
    s.SampleCount += 1;
    // The average becomes valid with the 51st sample; counting then stops, so the counter cannot
    // overflow.
    if (s.SampleCount > kSamplesBeforeValid) s.AverageValid = 1;
  }
}

BOOLEAN MacSignalAllowsFallback(AdapterContext* Adapter) {
  const RateAdaptState& s = State(Adapter);
  // Without a valid average a fallback is allowed but MacSignalAllowsUpgrade refuses, so the
  // signal alone cannot raise the rate early.
  if (!s.AverageValid) return TRUE;
  const USHORT rate = Adapter->DataRate;
  if (DualBandRf(Adapter)) return rate != 108 || s.SignalAverage <= 60;
  // These levels lie below those for an upgrade: going from 72 to 96 takes a signal above 55, and
  // at 96 a fallback needs 50 or less, which keeps the rate from swinging.
  const USHORT level = rate == 72 ? 45 : rate == 96 ? 50 : rate == 108 ? 55 : 40;
  return s.SignalAverage <= level;
}

BOOLEAN MacSignalAllowsUpgrade(AdapterContext* Adapter) {
  const RateAdaptState& s = State(Adapter);
  if (!s.AverageValid) return FALSE;
  const USHORT rate = Adapter->DataRate;
  if (DualBandRf(Adapter)) {
    if (rate == 48) return s.SignalAverage > 20;
    if (rate == 72) return s.SignalAverage > 40;
    if (rate == 96) return s.SignalAverage > 65;
    // Other rates on this chip rise through probe results, not through the signal.
    return FALSE;
  }
  if (rate == 108) return FALSE;
  const USHORT level = rate == 72 ? 55 : rate == 96 ? 60 : 50;
  return s.SignalAverage > level;
}

ULONG MacFallbackRatio(AdapterContext* Adapter) {
  // Percent of retries per attempt. Each packet has one attempt more than its retries, so the
  // ratio cannot exceed 100, and an entry of 100 means no fallback from that rate.
  constexpr ULONG kThresholds[kRateIndexCount] = {100, 50, 50, 30, 20, 25, 25, 25, 20, 20, 13, 10};
  const USHORT i = State(Adapter).CurrentIndex;
  if (i == 4 && Mode5GHz(Adapter)) return 100;
  return i < kRateIndexCount ? kThresholds[i] : kThresholds[kTopRateIndex];
}

USHORT MacFallbackRateIndex(AdapterContext* Adapter) {
  const RateAdaptState& s = State(Adapter);
  const USHORT a = s.CurrentIndex;
  if (a < 2) return 0;
  if (Adapter->bAutoRateFallback) {
    ULONG share = 50;
    if (DualBandRf(Adapter)) {
      constexpr ULONG kShares[kRateIndexCount] = {50, 50, 50, 50, 55, 60, 65, 70, 75, 50, 50, 75};
      share = a < kRateIndexCount ? kShares[a] : 50;
    } else {
      constexpr ULONG kShares[kRateIndexCount] = {50, 50, 50, 50, 50, 50, 50, 50, 65, 70, 85, 90};
      share = a < kRateIndexCount ? kShares[a] : 50;
    }
    const ULONG completed = ULONG{s.NormalSucceeded} + s.NormalFailed;
    // Returning the present index keeps the rate when enough packets stayed in its slot. At index
    // 11 with share 90 and 200 completed packets, more than 180 must be there.
    if (a < kRateIndexCount && share * completed / 100 < s.NormalHistogram.Slots[a]) return a;
  }
  return MacNextLowerRateIndex(Adapter, a);
}

USHORT MacUpgradeRateIndex(AdapterContext* Adapter) {
  const RateAdaptState& s = State(Adapter);
  const USHORT c = s.CurrentIndex;
  ULONG share;
  if (DualBandRf(Adapter)) {
    share = c <= 3 ? 65 : c <= 9 ? 74 : 87;
  } else {
    share = c <= 3 ? 65 : c == 4 ? 75 : c <= 8 ? 80 : c == 9 ? 84 : 87;
  }
  const ULONG bound = share * (ULONG{s.ProbeSucceeded} + s.ProbeFailed) / 100;
  // Too few probes round the bound down to 0, and no decision is made from them: one probe at
  // share 80 gives 0.
  if (bound == 0) return c;
  USHORT result = c;
  ULONG sum = 0;
  for (USHORT r = kTopRateIndex + 1; r-- > 0;) {
    // Sums from the top, so a slot's total includes the probes that did better. At index 7 with
    // share 80 and 10 probes the bound is 8, and 9 probes in slot 8 raise the rate to 8.
    sum += s.ProbeHistogram.Slots[r];
    if (r > c && sum > bound) {
      result = r;
      break;
    }
  }
  if (Mode5GHz(Adapter) && result < kLowestOfdmIndex5GHz) result = kLowestOfdmIndex5GHz;
  if (!MacIsRateInBssSet(Adapter, MacRateFromIndex(result))) return c;
  return result;
}

void MacRateProbationTimer(AdapterContext* Adapter) {
  // The timer's guard holds an adapter reference for this run.
  RateAdaptState& s = State(Adapter);
  s.UpgradeTry = 0;
  if (!Linked(Adapter)) return RearmProbation(Adapter);
  // The timer is not armed here: after a decision, the completion of the first packet at the new
  // rate restarts it.
  if (s.ProbationState != kProbationRunning) return;
  if (Adapter->SurveyRunning) return RearmProbation(Adapter);

  const ULONG weight = 100 - s.WeightComplement;
  if (s.NormalAttempts > 0) {
    if (s.NormalPeriods == 0) {
      s.RetryRatio = s.NormalRetries * 100 / s.NormalAttempts;
    } else {
      // With weight 30, 20 retries in 100 attempts and an old ratio of 40, this gives 6 + 28 = 34.
      // The first period after an upgrade replaces the ratio instead.
      s.RetryRatio = weight * s.NormalRetries / s.NormalAttempts + s.WeightComplement * s.RetryRatio / 100;
    }
    if (s.NormalPeriods < s.PeriodLimit) s.NormalPeriods += 1;
  }
  if (s.ProbeAttempts > 0 && s.ProbePeriods < s.PeriodLimit) s.ProbePeriods += 1;
  // Only periods with normal traffic count, so an idle link never reaches a decision.
  if (s.NormalPeriods < s.PeriodLimit) return RearmProbation(Adapter);

  const ULONG threshold = MacFallbackRatio(Adapter);
  USHORT next;
  // A strong signal raises the rate by one step before the retry ratio or the probes are looked
  // at.
  if (MacSignalAllowsUpgrade(Adapter) && s.CurrentIndex < s.TopIndex) {
    next = MacNextHigherRateIndex(Adapter, s.CurrentIndex);
  } else if (s.RetryRatio > threshold) {
    if (s.CurrentIndex == 0 || !MacSignalAllowsFallback(Adapter)) return RearmProbation(Adapter);
    const USHORT lower = MacFallbackRateIndex(Adapter);
    MpLogEvent(Adapter, kEventCategoryRate, kReasonFallback, s.CurrentIndex, lower);
    if (lower != s.CurrentIndex) SetDataIndex(Adapter, lower);
    // NormalPeriods stays at its limit, so the next period can already decide again, with its
    // ratio smoothed from 0.
    s.RetryRatio = 0;
    MacClearRatePeriod(Adapter);
    // The basic rate must not stay above the data rate, so it steps down to the next basic
    // setting.
    if (s.CurrentIndex < s.BasicIndex) {
      LowerBasicIndex(Adapter);
      ApplyBasicIndex(Adapter);
    }
    s.ProbationState = kProbationDecided;
    return;
  } else {
    if (s.ProbePeriods < s.PeriodLimit || s.CurrentIndex >= s.TopIndex) return RearmProbation(Adapter);
    next = MacUpgradeRateIndex(Adapter);
  }

  MpLogEvent(Adapter, kEventCategoryRate, kReasonUpgrade, s.CurrentIndex, next);
  if (next != s.CurrentIndex) SetDataIndex(Adapter, next);
  // After an upgrade the period counts start over, so the new rate gets its full number of periods
  // before it is judged.
  s.NormalPeriods = s.ProbePeriods = 0;
  MacClearRatePeriod(Adapter);
  if (s.CurrentIndex > s.BasicIndex) {
    RaiseBasicIndex(Adapter);
    // The raise can overshoot: from basic index 1 to 3 while the data index is 2. Stepping back
    // then finds the basic setting below.
    if (s.BasicIndex > s.CurrentIndex) LowerBasicIndex(Adapter);
    ApplyBasicIndex(Adapter);
  }
  s.ProbationState = kProbationDecided;
}
