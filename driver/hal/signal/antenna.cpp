// Antenna diversity and the dead-zone switch. Every switch and every
// dead-zone decision goes into the event ring (category 2).
#include "driver/hal/signal/antenna.h"

#include "driver/hal/bb_access.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/radio_timers.h"

namespace {

constexpr ULONG kAntennaCategory = kEventCategoryAntenna;
constexpr UCHAR kCckAntenna = 0x10;
constexpr UCHAR kOfdmAntenna = 0x26;
constexpr UCHAR kCckDualBandAntennaBit = 0x40;
constexpr UCHAR kWyxDirectBoards = 2;
constexpr UCHAR kWyxDirectBoard8 = 8;
constexpr ULONG kTxFailuresToSwitch = 3;
constexpr ULONG kFailedTrialsToStop = 8;
constexpr LONG kStoredAverageCap = 60;
constexpr LONG kClearlyBetter = 10;
constexpr ULONG kRegTsfLow = 0x18;
constexpr ULONG kRegTsfHigh = 0x1C;
constexpr UINT kEvaluationMs = 1000;
constexpr UINT kWindowMs = 5000;
constexpr ULONG kWindowFallback = 1000;
constexpr LONG kDeadZoneSignal = 60;
constexpr ULONG kRetryRatioStep = 10;
constexpr ULONG kGoodFramesEarlyCheck = 50;

// Limits of a dead-zone round: Floor is the value the retry ratio decays to, Frames the number of
// good frames needed before a window is judged, Margin the signal loss that ends an inspection
// early, and Cap the ceiling of the retry ratio.
struct DeadZoneParameters {
  ULONG Floor;
  ULONG Frames;
  LONG Margin;
  ULONG Cap;
};

// With the chip-maker AP flag the design gives no cap; the same 40 holds.
DeadZoneParameters Parameters(AdapterContext* Adapter) {
  return Adapter->ChipMakerAp ? DeadZoneParameters{50, 300, 15, 40}
                              : DeadZoneParameters{20, 100, 8, 40};
}

// Gates the switch-if-enabled and restart entry points only. HalSwitchAntenna does not test it,
// and the dead-zone check goes by flags of its own.
bool Enabled(AdapterContext* Adapter) {
  return Adapter->AntennaDiversitySupported && Adapter->SoftwareAntennaDiversity &&
         !Adapter->ChipMakerAp;
}

// The polarity of RegTxAntenna depends on the chip type: antenna 1 takes 0 on the MAX2825 but 3 on
// RfZpx6B01. A type without a case writes nothing, although HalSwitchAntenna has already toggled
// the stored antenna.
void Program(AdapterContext* Adapter, UCHAR antenna) {
  const bool one = antenna == 1;
  switch (Adapter->RfChipType) {
    case RfMaxim2825:
      HalWriteCck(Adapter, kCckAntenna, one ? 0x93 : 0xD3);
      HalWriteOfdm(Adapter, kOfdmAntenna, one ? 0x90 : 0x10);
      HalWrite8(Adapter, RegTxAntenna, one ? 0 : 3);
      break;
    case RfZpx6B01:
    case RfZpx6B01v2:
      HalWriteCck(Adapter, kCckAntenna, one ? 0x9B : 0xDB);
      HalWriteOfdm(Adapter, kOfdmAntenna, one ? 0x90 : 0x10);
      HalWrite8(Adapter, RegTxAntenna, one ? 3 : 0);
      break;
    case RfZpx6B02: {
      // Read, change one bit and write back, so that the register's other bits survive the switch.
      UCHAR cck = HalReadBbRegister(Adapter, CckWrite(kCckAntenna, 0));
      cck = one ? cck & ~kCckDualBandAntennaBit : cck | kCckDualBandAntennaBit;
      HalWriteCck(Adapter, kCckAntenna, cck);
      HalWriteOfdm(Adapter, kOfdmAntenna, one ? 0x90 : 0x10);
      // Board versions 0 to 2 and 8 use the opposite polarity: antenna 1 writes 0 on version 2 but
      // 3 on version 5.
      const bool direct =
          Adapter->WyxBoardVersion <= kWyxDirectBoards || Adapter->WyxBoardVersion == kWyxDirectBoard8;
      HalWrite8(Adapter, RegTxAntenna, one ? (direct ? 0 : 3) : (direct ? 3 : 0));
      break;
    }
    default: break;
  }
}

ULONGLONG Tsf(AdapterContext* Adapter) {
  const ULONG low = HalRead32(Adapter, kRegTsfLow);
  return ULONGLONG{HalRead32(Adapter, kRegTsfHigh)} << 32 | low;
}

// The limit is tested before the doubling, so the period can end above it: with a maximum of 100,
// 64 becomes 128 and then stays.
void DoublePeriod(AdapterContext* Adapter) {
  if (Adapter->AntennaCheckPeriod < Adapter->MaxADCheckPeriod) Adapter->AntennaCheckPeriod *= 2;
}

void Log(AdapterContext* Adapter, ULONG reason, ULONG a, ULONG b) {
  MpLogEvent(Adapter, kAntennaCategory, reason, a, b);
}

void CancelTimer(AdapterContext* Adapter, TimerId id) {
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(HalTimer(Adapter, id), &cancelled);
}

void RestartWindow(AdapterContext* Adapter) {
  Adapter->DeadZoneErrors = 0;
  Adapter->DeadZoneGoodFrames = 0;
  Adapter->DeadZoneWindowStart = Tsf(Adapter);
}

}  // namespace

// The XOR relies on CurrentAntenna being 0 or 1. The value -1 marks both signal figures as
// unmeasured; HalUpdateSignalStatistics then takes the next frame's strength as it is instead of
// blending it with the other antenna's history. Callers that still need the old signal must save
// it first.
void HalSwitchAntenna(AdapterContext* Adapter) {
  Adapter->CurrentAntenna = static_cast<UCHAR>(Adapter->CurrentAntenna ^ 1);
  Program(Adapter, Adapter->CurrentAntenna);
  Adapter->AveragedSignalStrength = -1;
  Adapter->SignalStrength = -1;
  Adapter->AntennaTxFailures = 0;
  Log(Adapter, EventReasonChangeDefaultAntenna, Adapter->CurrentAntenna, 0);
}

void HalSwitchAntennaIfEnabled(AdapterContext* Adapter) {
  if (Enabled(Adapter)) HalSwitchAntenna(Adapter);
}

BOOLEAN HalRestartAntennaDiversity(AdapterContext* Adapter) {
  if (!Enabled(Adapter)) return FALSE;
  HalSwitchAntenna(Adapter);
  // A full tick count makes the first timer step due at once, and AntennaEvaluating forces that
  // step to start a trial, however good the signal is.
  Adapter->AntennaTickCount = static_cast<USHORT>(Adapter->AntennaCheckPeriod);
  Adapter->AntennaFramesSinceTick = 0;
  Adapter->AntennaTrialPending = 0;
  Adapter->AntennaEvaluating = 1;
  NdisMSetPeriodicTimer(HalTimer(Adapter, TimerId::AntennaDiversity), kEvaluationMs);
  return TRUE;
}

// During a trial a single failed frame is enough to go back to the former antenna and lengthen the
// period. Outside a trial it takes three failures in a row, since a success clears the count.
void HalAntennaOnTxFailure(AdapterContext* Adapter) {
  if (Adapter->AntennaTrialPending) {
    HalSwitchAntenna(Adapter);
    DoublePeriod(Adapter);
    ++Adapter->AntennaFailedTrials;
    Adapter->AntennaTickCount = 0;
    Adapter->AntennaTrialPending = 0;
    // DiversityStep clears this count whenever it judges a trial by signal, so only trials cut
    // short by transmit failures add up to eight. The timer itself keeps running; a new trial then
    // waits until the tick count reaches 2048.
    if (Adapter->AntennaFailedTrials >= kFailedTrialsToStop) {
      Adapter->AntennaCheckPeriod = kAntennaCheckStopped;
    }
    return;
  }
  if (++Adapter->AntennaTxFailures >= kTxFailuresToSwitch) {
    HalSwitchAntenna(Adapter);
    Adapter->AntennaTickCount = 0;
    Adapter->AntennaCheckPeriod = Adapter->MinADCheckPeriod;
    Adapter->AntennaFailedTrials = 0;
  }
}

void HalAntennaOnTxSuccess(AdapterContext* Adapter) { Adapter->AntennaTxFailures = 0; }

namespace {

void DiversityStep(AdapterContext* Adapter) {
  const bool connected = Adapter->IbssLinkUp || Adapter->LinkUp;
  if (!connected) {
    Adapter->AntennaTickCount = 0;
  } else {
    if (Adapter->AntennaFramesSinceTick == 0 && !Adapter->AntennaEvaluating) {
      Adapter->AntennaSignalBeforeTrial = 0;
      Adapter->AntennaTrialPending = 1;
      HalSwitchAntenna(Adapter);
      Adapter->AntennaTickCount = 0;
      Adapter->AntennaCheckPeriod = Adapter->MinADCheckPeriod;
      Adapter->AntennaFailedTrials = 0;
    }
    if (Adapter->AntennaCheckPeriod == kAntennaCheckStopped) Adapter->AntennaEvaluating = 0;
    // A reference, so the assignments below update the stored figure of this chip type. It is the
    // signal level that the current antenna must exceed to be kept without a trial.
    USHORT& average = Adapter->AntennaThresholds[Adapter->RfChipType & 0xF];
    const LONG signal = Adapter->AveragedSignalStrength;
    if (Adapter->AntennaTrialPending) {
      Adapter->AntennaFailedTrials = 0;
      // The reference becomes the midpoint of both antennas: 40 before and 60 now give 50. A
      // negative mean is stored as 0 because the field is unsigned.
      const LONG mean = (signal + Adapter->AntennaSignalBeforeTrial) / 2;
      average = static_cast<USHORT>(mean > 0 ? mean : 0);
      // A tie counts as a failed trial: the former antenna returns and the next trial is put off
      // by doubling the period.
      if (signal > Adapter->AntennaSignalBeforeTrial) {
        Adapter->AntennaCheckPeriod = Adapter->MinADCheckPeriod;
      } else {
        HalSwitchAntenna(Adapter);
        DoublePeriod(Adapter);
      }
      Adapter->AntennaEvaluating = 0;
      Adapter->AntennaTickCount = 0;
      Adapter->AntennaTrialPending = 0;
    } else if (Adapter->AntennaTickCount >= Adapter->AntennaCheckPeriod) {
      if (!Adapter->AntennaEvaluating && signal > LONG{average}) {
        // Only a signal more than 10 above the reference pulls it up: with 40 stored, 56 gives 48,
        // while 50 leaves it at 40. The cap of 60 keeps the reference within reach after a very
        // strong spell.
        if (signal > average + kClearlyBetter) average = static_cast<USHORT>((signal + average) / 2);
        if (average > kStoredAverageCap) average = kStoredAverageCap;
        if (Adapter->AntennaCheckPeriod > Adapter->MinADCheckPeriod) Adapter->AntennaCheckPeriod /= 2;
      } else {
        // The signal is saved before the switch, which resets it to -1. The next step compares the
        // other antenna against this value.
        Adapter->AntennaSignalBeforeTrial = signal;
        HalSwitchAntenna(Adapter);
        Adapter->AntennaTrialPending = 1;
      }
      Adapter->AntennaTickCount = 0;
    }
  }
  // Runs after any reset to 0 above, so the next step sees 1 and a period of 10 comes due on the
  // tenth step after the reset.
  ++Adapter->AntennaTickCount;
  Adapter->AntennaFramesSinceTick = 0;
}

}  // namespace

void HalAntennaDiversityTimerCallback(AdapterContext* Adapter) {
  if (Adapter->ChipMakerAp) return;
  // The hang check's gain control and link supervision, the transmit
  // completion and the requests read and switch the antenna and the
  // signal figures under AdapterLock.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  DiversityStep(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// A state machine advanced by receive errors: 0 opens a window, 1 judges the current antenna once
// enough good frames have arrived, 2 starts the inspection of the other antenna, and 3 confirms it
// or switches back. The error that opens a window is not counted in it, because states 0 and 2
// clear the count after the increment.
void HalDeadZoneAntennaCheck(AdapterContext* Adapter) {
  if (!Adapter->AntennaDiversitySupported || !Adapter->AntennaDiversityForDeadAngle) return;
  const DeadZoneParameters p = Parameters(Adapter);
  ++Adapter->DeadZoneErrors;
  const LONG signal = Adapter->AveragedSignalStrength;
  switch (Adapter->DeadZoneState) {
    case 0:
      Adapter->DeadZoneErrors = 0;
      Adapter->DeadZoneGoodFrames = 0;
      NdisMSetTimer(HalTimer(Adapter, TimerId::DeadZoneThreshold), kWindowMs);
      Adapter->DeadZoneWindowStart = Tsf(Adapter);
      Adapter->DeadZoneState = 1;
      break;
    case 1:
      if (Adapter->DeadZoneGoodFrames < p.Frames) break;
      if (Adapter->DeadZoneErrors > Adapter->DeadZoneRetryRatio && signal > kDeadZoneSignal) {
        CancelTimer(Adapter, TimerId::DeadZoneThreshold);
        const ULONGLONG now = Tsf(Adapter);
        // A clock reading behind the window's start would make the unsigned difference wrap to a
        // huge length, so 1000 microseconds stand in for it.
        Adapter->DeadZoneWindowLength =
            now >= Adapter->DeadZoneWindowStart ? now - Adapter->DeadZoneWindowStart : kWindowFallback;
        Adapter->DeadZoneSignalAtSwitch = signal;
        HalSwitchAntenna(Adapter);
        Log(Adapter, EventReasonDeadZoneInspect, Adapter->DeadZoneErrors, p.Floor);
        // The next switch must exceed this window's errors by more than two: 25 errors set the
        // ratio to 27. The cap keeps 41 errors sufficient at any time.
        const ULONG ratio = Adapter->DeadZoneErrors + 2;
        Adapter->DeadZoneRetryRatio = ratio < p.Cap ? ratio : p.Cap;
        Adapter->DeadZoneState = 2;
      } else {
        RestartWindow(Adapter);
      }
      break;
    // Entered by the first error after the switch. A window of 2,000,000 microseconds allows 2400
    // ms of inspection.
    case 2: {
      Adapter->DeadZoneErrors = 0;
      Adapter->DeadZoneGoodFrames = 0;
      // 1.2 times the window (microseconds) in milliseconds, at least 1.
      const ULONGLONG ms = Adapter->DeadZoneWindowLength * 6 / 5000;
      NdisMSetTimer(HalTimer(Adapter, TimerId::DeadZoneInspect), ms > 0 ? UINT(ms) : 1);
      Adapter->DeadZoneState = 3;
      break;
    }
    default:
      if (Adapter->DeadZoneGoodFrames >= p.Frames) {
        CancelTimer(Adapter, TimerId::DeadZoneInspect);
        Adapter->DeadZoneState = 0;
        // The new antenna is judged by the raised ratio. Too many errors at a usable signal send
        // it back; otherwise the switch stands.
        if (Adapter->DeadZoneErrors > Adapter->DeadZoneRetryRatio && signal > kDeadZoneSignal) {
          HalSwitchAntenna(Adapter);
          Log(Adapter, EventReasonDeadZoneSwitchBack, Adapter->DeadZoneErrors,
              Adapter->DeadZoneRetryRatio);
          const ULONG ratio = Adapter->DeadZoneErrors + 2;
          Adapter->DeadZoneRetryRatio = ratio < p.Cap ? ratio : p.Cap;
        } else {
          Log(Adapter, EventReasonDeadZoneSwitchConfirm, Adapter->DeadZoneErrors,
              Adapter->DeadZoneRetryRatio);
        }
      } else if (Adapter->DeadZoneGoodFrames > kGoodFramesEarlyCheck &&
                 signal + p.Margin < Adapter->DeadZoneSignalAtSwitch) {
        CancelTimer(Adapter, TimerId::DeadZoneInspect);
        Adapter->DeadZoneState = 0;
        Log(Adapter, EventReasonDeadZoneLowSignal, ULONG(signal), ULONG(Adapter->DeadZoneSignalAtSwitch));
        HalSwitchAntenna(Adapter);
      }
      break;
  }
}

// Lowers the ratio by 10 per expiry down to the floor, so with a floor of 20 a ratio of 40 goes to
// 30 and then 20. A ratio below the floor is lifted to it. The timer is one-shot and rearms itself
// here until state 1 cancels it.
void HalDeadZoneThresholdTimerCallback(AdapterContext* Adapter) {
  const ULONG floor = Parameters(Adapter).Floor;
  const ULONG ratio = Adapter->DeadZoneRetryRatio;
  if (ratio != floor) {
    const ULONG next = ratio > floor + kRetryRatioStep ? ratio - kRetryRatioStep : floor;
    Log(Adapter, EventReasonDeadZoneRetryRatioDecrease, ratio, next);
    Adapter->DeadZoneRetryRatio = next;
  }
  NdisMSetTimer(HalTimer(Adapter, TimerId::DeadZoneThreshold), kWindowMs);
}

// Reached when the inspection time ran out before the error path gave a verdict, so the former
// antenna is restored and the next error opens a new window.
void HalDeadZoneInspectTimerCallback(AdapterContext* Adapter) {
  HalSwitchAntenna(Adapter);
  Log(Adapter, EventReasonDeadZoneInspectTimeout, Adapter->DeadZoneErrors,
      Adapter->DeadZoneRetryRatio);
  Adapter->DeadZoneState = 0;
}
