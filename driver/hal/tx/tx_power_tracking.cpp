// TX power tracking (RF type 10 with TxPowerTracking). Timer B steps the
// loop; timer A ends the rate-dependent power after two minutes.
#include "driver/hal/tx/tx_power_tracking.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/rf/rf_init_common.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/radio_timers.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_seams.h"
#include "driver/miniport/tx/mgmt_send.h"

namespace {

// Start indices for the loop, used while no tracked index exists. They only have to be near the
// goal, since the loop moves on from them one step at a time.
constexpr UCHAR kStartOfdm5GHzBoard1 = 10;
constexpr UCHAR kStartOfdm5GHz = 8;
constexpr UCHAR kStartOfdm24GHzBoard1 = 10;
constexpr UCHAR kStartOfdm24GHz = 16;
constexpr UCHAR kStartCckBoard1 = 18;
constexpr UCHAR kStartCck = 23;
// The loop steps the CCK gain within 3 to 31 too, although the CCK setter would accept up to 47.
constexpr UCHAR kGainMax = 31;
constexpr UCHAR kGainMin = 3;
constexpr UCHAR kSamples = 3;
constexpr UCHAR kSettledTolerance = 1;
// Tracking resumes when the count exceeds this, at the seventh average in a row that is off by
// more than 1. With three samples an average and 2 s between rechecks, that takes at least 42 s.
constexpr UCHAR kSettledLimit = 6;
constexpr LONG kMinAveragedSignal = 10;
constexpr UCHAR kLastCckChannel = 14;
constexpr UINT kSettledRecheckMs = 2000;
constexpr UINT kStepMs = 500;
constexpr UINT kRatePowerMs = 120000;
constexpr ULONG kThermalConfig = 0x44;
constexpr ULONG kThermalConfigEnd = 0x2C;
constexpr ULONG kParam2Band5GHz = 1u << 30;

PNDIS_MINIPORT_TIMER TimerA(AdapterContext* Adapter) {
  return HalTimer(Adapter, TimerId::TxPowerTrackingReset);
}
PNDIS_MINIPORT_TIMER TimerB(AdapterContext* Adapter) {
  return HalTimer(Adapter, TimerId::TxPowerTracking);
}

void CancelBoth(AdapterContext* Adapter) {
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(TimerA(Adapter), &cancelled);
  NdisMCancelTimer(TimerB(Adapter), &cancelled);
}

// Selects the gain register, target and tracked index for a step by the kind of frame last sent,
// as that is what the meter has seen.
bool UsingCck(AdapterContext* Adapter) {
  return Adapter->HomeChannel <= kLastCckChannel && !Adapter->LastFrameOfdm;
}

// Sets up the meter for the current band and returns its reading. The band bit in the analog
// parameter is changed between the two Config59 writes.
UCHAR ReadThermalMeter(AdapterContext* Adapter) {
  HalConfigWritesOn(Adapter);
  HalWrite8(Adapter, RegConfig59, kThermalConfig);
  ULONG param2 = HalRead32(Adapter, RegAnalogParam2);
  param2 = Adapter->CurrentWirelessMode == kWirelessMode5GHz ? param2 | kParam2Band5GHz
                                                             : param2 & ~kParam2Band5GHz;
  HalWrite32(Adapter, RegAnalogParam2, param2);
  // The value is dropped; the read makes the write before it reach the card before Config59 is
  // changed back.
  HalRead32(Adapter, RegAnalogParam2);
  HalWrite8(Adapter, RegConfig59, kThermalConfigEnd);
  HalConfigWritesOn(Adapter);
  return HalRead8(Adapter, RegThermalMeter);
}

// Keeps the tracked index equal to what is programmed; channel changes and the rate offsets start
// from it.
void ApplyTracked(AdapterContext* Adapter, bool cck, UCHAR index) {
  if (cck) {
    Adapter->TrackedCckIndex = index;
    HalSetCckTxPower(Adapter, index);
  } else {
    Adapter->TrackedOfdmIndex = index;
    HalSetOfdmTxPower(Adapter, index);
  }
}

}  // namespace

// Stores the channel's meter targets and programs the gain reached so far. A tracked index of 0
// means none yet and is replaced by a start value; otherwise the index is carried over to the new
// channel, so the loop need not begin again from the start value.
void HalTxPowerTrackingSetTargets(AdapterContext* Adapter, UCHAR Channel, UCHAR Cck, UCHAR Ofdm) {
  const bool board1 = Adapter->BoardType == 1;
  Adapter->TrackingOfdmTarget = Ofdm;
  if (Adapter->TrackedOfdmIndex == 0) {
    Adapter->TrackedOfdmIndex =
        Adapter->CurrentWirelessMode == kWirelessMode5GHz
            ? (board1 ? kStartOfdm5GHzBoard1 : kStartOfdm5GHz)
            : (board1 ? kStartOfdm24GHzBoard1 : kStartOfdm24GHz);
  }
  HalSetOfdmTxPower(Adapter, Adapter->TrackedOfdmIndex);
  // No CCK above channel 14: the CCK target and index keep their 2.4 GHz values.
  if (Channel > kLastCckChannel) return;
  Adapter->TrackingCckTarget = Cck;
  if (Adapter->TrackedCckIndex == 0) Adapter->TrackedCckIndex = board1 ? kStartCckBoard1 : kStartCck;
  HalSetCckTxPower(Adapter, Adapter->TrackedCckIndex);
}

BOOLEAN HalTxPowerTrackingSettled(AdapterContext* Adapter) {
  return Adapter->TrackingState == kTrackingSettled ? TRUE : FALSE;
}

// Both timers are cancelled before the state is reset, so that a pending one does not act on the
// new state early. The tracked indices stay, and measuring continues from the present gain.
void HalRestartTxPowerTracking(AdapterContext* Adapter, UINT DelayMs) {
  CancelBoth(Adapter);
  Adapter->TrackingState = kTrackingMeasuring;
  Adapter->TrackingSampleIndex = 0;
  Adapter->TrackingSettledCount = 0;
  NdisMSetTimer(TimerB(Adapter), DelayMs);
}

// Each call that gets past the checks takes one meter sample, and the third one decides. The
// average is compared with the target and the gain moved by one until it matches or the target
// lies between two neighbouring gains. The early returns keep the samples so far, and the timer
// callback arranges the next call.
void HalTxPowerTrackingStep(AdapterContext* Adapter) {
  if (Adapter->RfChipType != RfZpx6B02 || Adapter->SurveyRunning || Adapter->BandProgramming) return;
  // With a reduction active the OFDM register holds the raised index, and the loop would take that
  // for its own gain.
  if (Adapter->TransmitPowerControl && Adapter->SignalLevelClass != 0) return;
  if (Adapter->AveragedSignalStrength < kMinAveragedSignal) return;
  // While measuring, a sample only counts if a frame has gone out since the last step. A settled
  // loop samples without this condition.
  if (Adapter->TrackingTxCount == Adapter->TrackingTxCountAtStep &&
      Adapter->TrackingState != kTrackingSettled) {
    // Nothing sent since the last step: a probe gives the meter a frame.
    HalSendTrackingProbe(Adapter, Adapter->LastFrameOfdm);
    return;
  }
  Adapter->TrackingTxCountAtStep = Adapter->TrackingTxCount;
  const UCHAR thermal = ReadThermalMeter(Adapter);
  const bool cck = UsingCck(Adapter);
  // Read from the register, so a decision starts from the gain that was in use for the samples.
  const UCHAR current = HalRead8(Adapter, cck ? RegTxGainCck : RegTxGainOfdm);
  Adapter->TrackingSamples[Adapter->TrackingSampleIndex++] = thermal;
  if (Adapter->TrackingSampleIndex < kSamples) return;
  // The three samples are used up; the next step starts a new set.
  Adapter->TrackingSampleIndex = 0;
  // Integer division drops the remainder: 20, 21 and 21 average to 20.
  const int average =
      (Adapter->TrackingSamples[0] + Adapter->TrackingSamples[1] + Adapter->TrackingSamples[2]) /
      kSamples;
  const int target = cck ? Adapter->TrackingCckTarget : Adapter->TrackingOfdmTarget;

  if (Adapter->TrackingState == kTrackingSettled) {
    const int distance = average > target ? average - target : target - average;
    // Only consecutive misses count; one average within 1 of the target sets the count back to 0.
    Adapter->TrackingSettledCount =
        distance > kSettledTolerance ? static_cast<UCHAR>(Adapter->TrackingSettledCount + 1) : 0;
    if (Adapter->TrackingSettledCount > kSettledLimit) {
      Adapter->TrackingState = kTrackingMeasuring;
      Adapter->TrackingSettledCount = 0;
    }
    return;
  }
  if (average == target) {
    Adapter->TrackingState = kTrackingSettled;
    return;
  }
  // Reading too high: remember this gain and its distance, then raise the index, which lowers the
  // power. If the previous move was down, the target has been crossed and no further step is
  // needed.
  if (average > target) {
    Adapter->TrackingUpGain = current;
    Adapter->TrackingUpDistance = static_cast<UCHAR>(average - target);
    if (Adapter->TrackingState == kTrackingWentDown) {
      Adapter->TrackingState = kTrackingBothWays;
    } else {
      Adapter->TrackingState = kTrackingWentUp;
      ApplyTracked(Adapter, cck, current < kGainMax ? static_cast<UCHAR>(current + 1) : kGainMax);
    }
  } else {
    Adapter->TrackingDownGain = current;
    Adapter->TrackingDownDistance = static_cast<UCHAR>(target - average);
    if (Adapter->TrackingState == kTrackingWentUp) {
      Adapter->TrackingState = kTrackingBothWays;
    } else {
      Adapter->TrackingState = kTrackingWentDown;
      ApplyTracked(Adapter, cck, current > kGainMin ? static_cast<UCHAR>(current - 1) : kGainMin);
    }
  }
  if (Adapter->TrackingState == kTrackingBothWays) {
    // The nearer side wins, a tie going to the down gain. With target 20, gain 12 reading 18
    // (distance 2) and gain 11 reading 21 (distance 1), 11 is chosen.
    const UCHAR gain = Adapter->TrackingDownDistance > Adapter->TrackingUpDistance
                           ? Adapter->TrackingUpGain
                           : Adapter->TrackingDownGain;
    HalWrite8(Adapter, cck ? RegTxGainCck : RegTxGainOfdm, gain);
    if (cck) {
      Adapter->TrackedCckIndex = gain;
    } else {
      Adapter->TrackedOfdmIndex = gain;
    }
    Adapter->TrackingState = kTrackingSettled;
  }
}

// Runs a step, then arms one timer according to the result: B after 500 ms while measuring, B
// after 2 s when settled, or A once rate power is applied. In that last case B stays off, because
// the loop would otherwise work against the offset. With tracking switched off nothing is armed
// and the loop ends.
void HalTxPowerTrackingTimerCallback(AdapterContext* Adapter) {
  if (!Adapter->TxPowerTracking) return;
  HalTxPowerTrackingStep(Adapter);
  if (Adapter->TrackingState != kTrackingSettled) {
    NdisMSetTimer(TimerB(Adapter), kStepMs);
  } else if (Adapter->RateDependentTxPower && Adapter->CurrentTxRate != 108 &&
             Adapter->CurrentTxRate != 96) {
    // Takes effect only in the settled state, which ApplyOffsets checks. Rates 108 and 96 have
    // offset 0 on this chip and so take the recheck branch.
    HalSetRateTxPower(Adapter, Adapter->CurrentTxRate);
    Adapter->RatePowerApplied = 1;
    NdisMSetTimer(TimerA(Adapter), kRatePowerMs);
  } else {
    NdisMSetTimer(TimerB(Adapter), kSettledRecheckMs);
  }
}

void HalTxPowerTrackingResetTimerCallback(AdapterContext* Adapter) {
  Adapter->RatePowerApplied = 0;
  Adapter->TrackingState = kTrackingMeasuring;
  Adapter->TrackingSampleIndex = 0;
  NdisMSetTimer(TimerB(Adapter), kStepMs);
}

// Matters only while rate power is applied. The listed rates let timer A run on with the offset
// already set; others, such as 108 or 22, end the wait and start measuring again.
void HalTxPowerTrackingOnRateChange(AdapterContext* Adapter) {
  if (!Adapter->TxPowerTracking || !Adapter->RatePowerApplied) return;
  switch (Adapter->CurrentTxRate) {
    case 12: case 18: case 24: case 36: case 44: case 48: case 66: case 72: return;
    default: break;
  }
  CancelBoth(Adapter);
  Adapter->TrackingSampleIndex = 0;
  Adapter->TrackingState = kTrackingMeasuring;
  NdisMSetTimer(TimerB(Adapter), kStepMs);
}

void HalSendTrackingProbe(AdapterContext* Adapter, UCHAR Ofdm) {
  MgmtFrameBuffer* frame = MacAllocMgmtFrame(Adapter);
  // No frame available: the step has changed nothing, and the next timer run tries again.
  if (frame == nullptr) return;
  FrameBuffer* f = &frame->View;
  MacBuildMgmtHeader(Adapter, f, kFcNullFunction, Adapter->CurrentBssid, kMacAddressLength,
                     Adapter->CurrentBssid, kMacAddressLength);
  // The second frame control byte, set after the header is built: the null frame goes to the
  // access point, so it carries To DS.
  f->Data[1] = kFcFlagToDs;
  MpSendManagementFrame(Adapter, frame, Ofdm ? TRUE : FALSE);
}
