// The channel switch. The step machine's records are made afresh for each
// step from the target channel, the RF chip type and the mode's timing
// record: stage 0 sets the channel's TX power, stage 1 writes the RF
// chip's synthesizer words, stage 2 the mode's MAC timing.
//
// The step machine runs for every RF chip type that has one (all but the
// dual-band chip, which runs its channel scripts), so that each chip with
// a channel table is tuned by both switches. Left to the timer switch
// alone, the legacy types 1-8 would stay untuned from start-up to their
// first survey and, joining a BSS, on the survey's last channel instead
// of the BSS's.
#include "driver/hal/channel/channel_switch.h"

#include "driver/hal/bb_access.h"
#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/channel/channel_tables.h"
#include "driver/hal/hal_delay.h"
#include "driver/hal/radio_ports.h"
#include "driver/hal/radio_registers.h"
#include "driver/hal/radio_seams.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_script.h"
#include "driver/hal/tx/tx_power.h"
#include "driver/hal/tx/tx_power_tracking.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/hal/radio_timers.h"

namespace {

enum StepOp : ULONG {
  OpEnd = 0,
  OpChannelTxPower = 1,
  OpWrite32 = 3,
  OpWrite16 = 4,
  OpWrite8 = 5,
  OpRf = 6,
};

// One action of the step machine. Target is an I/O register for the OpWrite operations and an RF
// register number for OpRf; DelayMs is the wait after the action and before the next one. OpEnd
// closes a stage and is never executed.
struct StepRecord {
  ULONG Op;
  ULONG Target;
  ULONG Value;
  ULONG DelayMs;
};

// HalChannelSwitchStep moves on by adding 1 and finishes at the end of kStageTiming, so the stages
// must stay consecutive with the timing stage last.
constexpr UCHAR kStageTxPower = 0;
constexpr UCHAR kStageSynthesizer = 1;
constexpr UCHAR kStageTiming = 2;

constexpr ULONG kRegRfmdMode = 0x80;
constexpr ULONG kRfmdModeLow = 0x91000000;
constexpr ULONG kRfmdModeHigh = 0x91000004;
constexpr UCHAR kRfmdLowChannels = 2;
constexpr ULONG kPhilipsReg1 = 0xB100BB50;
constexpr ULONG kPhilipsReg2 = 0xB2000080;
constexpr ULONG kPhilipsReg3 = 0xB3000000;
constexpr ULONG kGctSynthesizerOn = 0x1000;
constexpr ULONG kRegTsfLow = 0x18;
constexpr ULONG kRegTsfHigh = 0x1C;
constexpr UCHAR kCckFilterRegister = 0x10;
constexpr UCHAR kCckChannel14Bit = 0x08;
constexpr ULONG kScriptSettleUs = 2000;
constexpr UINT kTrackingAfterSwitchMs = 300;
constexpr UINT kScriptStepMs = 0;
constexpr UINT kScriptDoneMs = 2;

// Dual-band timer switch states (kept in SwitchStepIndex).
constexpr UCHAR kScriptLookup = 0;
constexpr UCHAR kScriptRunning = 1;
constexpr UCHAR kScriptApplied = 2;
constexpr UCHAR kScriptDone = 3;

constexpr StepRecord kEnd{OpEnd, 0, 0, 0};

ULONG Word(AdapterContext* Adapter, UINT index) {
  // Starts at 0 because the lookup's result is not checked: if it leaves the word alone, 0 is what
  // gets written.
  ULONG word = 0;
  HalChannelWord(Adapter->RfChipType, index, &word);
  return word;
}

// Stage 1 of the RF chip type, record `index`.
StepRecord SynthesizerStep(AdapterContext* Adapter, UCHAR channel, UCHAR index) {
  const UINT ch = channel;
  // The unused records stay kEnd, so a chip with fewer than four steps, or a type not listed, ends
  // the stage early.
  StepRecord steps[4] = {kEnd, kEnd, kEnd, kEnd};
  switch (Adapter->RfChipType) {
    case RfZpx6B01:
    case RfZpx6B02:
    case RfZpx6B01v2: steps[0] = {OpRf, 7, Word(Adapter, ch), 10}; break;
    case RfType1: steps[0] = {OpWrite32, kRegRfmdMode, Word(Adapter, ch), 20}; break;
    case RfRfmd:
      // Both writes go to the same register, so the order and the 1 ms between them matter.
      // Channels 1 and 2 take the low mode word, 3 and up the high one.
      steps[0] = {OpWrite32, kRegRfmdMode, ch <= kRfmdLowChannels ? kRfmdModeLow : kRfmdModeHigh,
                  1};
      steps[1] = {OpWrite32, kRegRfmdMode, Word(Adapter, ch), 20};
      break;
    case RfPhilips:
      steps[0] = {OpRf, 0, Word(Adapter, ch), 20};
      steps[1] = {OpRf, 1, kPhilipsReg1, 1};
      steps[2] = {OpRf, 2, kPhilipsReg2, 1};
      steps[3] = {OpRf, 3, kPhilipsReg3, 1};
      break;
    case RfMaxim:
      // The table holds two words per channel, counted from 1: channel 6 uses words 11 and 12.
      // Channel 0 would wrap the unsigned index, which is why both switches replace 0 before they
      // start.
      steps[0] = {OpRf, 3, Word(Adapter, 2 * ch - 1), 10};
      steps[1] = {OpRf, 4, Word(Adapter, 2 * ch), 10};
      break;
    case RfGct:
      // Register 11 is loaded between two writes of register 7, first 0 and then 0x1000; the three
      // must stay in this order.
      steps[0] = {OpRf, 7, 0, 10};
      steps[1] = {OpRf, 11, Word(Adapter, ch), 10};
      steps[2] = {OpRf, 7, kGctSynthesizerOn, 10};
      break;
    case RfRfmd2:
      steps[0] = {OpRf, 5, Word(Adapter, 2 * ch - 1), 10};
      steps[1] = {OpRf, 6, Word(Adapter, 2 * ch), 10};
      break;
    case RfMaxim2825:
      // Here the stride is four words per channel, of which the first two are used: channel 6
      // takes words 21 and 22.
      steps[0] = {OpRf, 3, Word(Adapter, 4 * ch - 3), 10};
      steps[1] = {OpRf, 4, Word(Adapter, 4 * ch - 2), 10};
      break;
    default: break;
  }
  return index < 4 ? steps[index] : kEnd;
}

StepRecord TimingStep(AdapterContext* Adapter, UCHAR index) {
  const UCHAR* record = HalModeTimingRecord(Adapter, Adapter->CurrentWirelessMode);
  // A nonzero DebugCTSToSelfTimer overrides the mode's own first timing byte; the other bytes
  // still come from the record.
  const UCHAR b4 = Adapter->DebugCTSToSelfTimer ? kDebugCtsToSelfTiming : record[0];
  // None of these has a delay, so the timer switch writes all five within one callback. The last
  // packs two values into a byte: record[5] = 4 and record[6] = 10 give 0xA4.
  const StepRecord steps[5] = {
      {OpWrite8, RegTiming, b4, 0},
      {OpWrite8, RegSlotLength, record[2], 0},
      {OpWrite8, RegSlotTime, record[3], 0},
      {OpWrite8, RegEifs, record[4], 0},
      {OpWrite8, RegCwValues, static_cast<ULONG>(record[6] << 4 | record[5]), 0},
  };
  return index < 5 ? steps[index] : kEnd;
}

StepRecord Record(AdapterContext* Adapter, UCHAR stage, UCHAR index) {
  switch (stage) {
    case kStageTxPower: return index == 0 ? StepRecord{OpChannelTxPower, 0, 0, 0} : kEnd;
    case kStageSynthesizer: return SynthesizerStep(Adapter, Adapter->SwitchTargetChannel, index);
    default: return TimingStep(Adapter, index);
  }
}

void Execute(AdapterContext* Adapter, const StepRecord& step) {
  switch (step.Op) {
    // The power step carries no channel of its own and reads SwitchTargetChannel, which must
    // therefore be set before the first step runs.
    case OpChannelTxPower: HalApplyChannelTxPower(Adapter, Adapter->SwitchTargetChannel); break;
    case OpWrite32: HalWrite32(Adapter, step.Target, step.Value); break;
    case OpWrite16: HalWrite16(Adapter, step.Target, static_cast<USHORT>(step.Value)); break;
    case OpWrite8: HalWrite8(Adapter, step.Target, static_cast<UCHAR>(step.Value)); break;
    case OpRf: HalWriteRfRegister(Adapter, step.Target, step.Value); break;
    default: break;
  }
}

// Called after the tuning writes, so the stored TSF marks the end of the switch and not its start.
void RecordSwitch(AdapterContext* Adapter, UCHAR channel) {
  Adapter->TunedChannel = channel;
  Adapter->TsfAtSwitchLow = HalRead32(Adapter, kRegTsfLow);
  Adapter->TsfAtSwitchHigh = HalRead32(Adapter, kRegTsfHigh);
}

bool UsesStepMachine(AdapterContext* Adapter) { return Adapter->RfChipType != RfZpx6B02; }

// Bit 3 of CCK register 0x10 selects the channel-14 filter.
void SetChannel14Filter(AdapterContext* Adapter, UCHAR channel) {
  // CckWrite with value 0 serves only to address the register. The other bits are kept: 0x41
  // becomes 0x49 for channel 14, and 0x49 goes back to 0x41 for any other channel.
  UCHAR value = HalReadBbRegister(Adapter, CckWrite(kCckFilterRegister, 0) & ~kBbWriteStrobe);
  value = channel == kLast24GHzChannel ? value | kCckChannel14Bit : value & ~kCckChannel14Bit;
  HalWriteCck(Adapter, kCckFilterRegister, value);
}

void ArmSwitchTimer(AdapterContext* Adapter, UINT ms) {
  // The timer fires once per call, so each state that has more to do must arm it again or the
  // switch stops there with SwitchInProgress still set.
  NdisMSetTimer(HalTimer(Adapter, TimerId::ChannelSwitch), ms);
}

void StepMachineTimer(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  // Steps without a delay run on in the same callback; one with a delay arms the timer and leaves.
  // On RfMaxim that makes three callbacks: TX power and register 3, then 10 ms later register 4,
  // then 10 ms later the five timing writes and the end.
  while (Adapter->SwitchInProgress) {
    ULONG delayMs = 0;
    if (HalChannelSwitchStep(Adapter, &delayMs)) {
      Adapter->SwitchInProgress = 0;
      break;
    }
    if (delayMs > 0) {
      ArmSwitchTimer(Adapter, delayMs);
      // The lock must be released on this path as well as at the end, as the next callback takes
      // it again.
      NdisReleaseSpinLock(&Adapter->AdapterLock);
      return;
    }
  }
  if (!Adapter->SurveyRunning && Adapter->TxPowerTracking) {
    HalRestartTxPowerTracking(Adapter, kTrackingAfterSwitchMs);
  }
  RecordSwitch(Adapter, Adapter->SwitchTargetChannel);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}

// Channels without a script of their own are refused before a switch
// starts, so the lookup finds the target's script.
void ScriptTimer(AdapterContext* Adapter) {
  // One state per callback and one script pair per callback in the running state. A script of n
  // pairs takes n + 4 callbacks: the lookup, the pairs, the end mark, the power step and the final
  // release. A channel whose script is already applied takes three.
  switch (Adapter->SwitchStepIndex) {
    case kScriptLookup:
      if (Adapter->AppliedScriptChannel == Adapter->SwitchTargetChannel) {
        Adapter->SwitchStepIndex = kScriptApplied;
      } else {
        Adapter->SwitchScript = HalChannelScript(Adapter->SwitchTargetChannel);
        Adapter->SwitchScriptIndex = 0;
        Adapter->SwitchStepIndex = Adapter->SwitchScript ? kScriptRunning : kScriptApplied;
      }
      ArmSwitchTimer(Adapter, kScriptStepMs);
      break;
    case kScriptRunning: {
      const RfScriptStep& pair = Adapter->SwitchScript[Adapter->SwitchScriptIndex++];
      if (pair.Op == kRfScriptEnd) {
        Adapter->SwitchStepIndex = kScriptApplied;
      } else {
        HalWriteRfRegister(Adapter, pair.Op, pair.Value);
      }
      ArmSwitchTimer(Adapter, kScriptStepMs);
      break;
    }
    case kScriptApplied:
      // Also reached when the script was skipped, so the power is set on every switch even if the
      // RF registers need no change.
      HalApplyChannelTxPower(Adapter, Adapter->SwitchTargetChannel);
      Adapter->AppliedScriptChannel = Adapter->SwitchTargetChannel;
      RecordSwitch(Adapter, Adapter->SwitchTargetChannel);
      Adapter->SwitchStepIndex = kScriptDone;
      ArmSwitchTimer(Adapter, kScriptDoneMs);
      break;
    // SwitchInProgress is cleared only here, 2 ms after the power step, and until then
    // HalStartChannelSwitch turns new requests away.
    default: Adapter->SwitchInProgress = 0; break;
  }
}

}  // namespace

// Runs exactly one record and returns FALSE with its delay, or returns TRUE once the last stage
// has ended, leaving DelayMs untouched. Empty stages are passed over within the same call. The
// position lives in SwitchStage and SwitchStepIndex, which is how the timer switch resumes between
// callbacks.
BOOLEAN HalChannelSwitchStep(AdapterContext* Adapter, ULONG* DelayMs) {
  for (;;) {
    const StepRecord step = Record(Adapter, Adapter->SwitchStage, Adapter->SwitchStepIndex);
    if (step.Op == OpEnd) {
      if (Adapter->SwitchStage >= kStageTiming) return TRUE;
      ++Adapter->SwitchStage;
      Adapter->SwitchStepIndex = 0;
      continue;
    }
    Execute(Adapter, step);
    ++Adapter->SwitchStepIndex;
    *DelayMs = step.DelayMs;
    return FALSE;
  }
}

void HalRunChannelSwitch(AdapterContext* Adapter, UCHAR Channel) {
  if (!UsesStepMachine(Adapter)) return;
  Adapter->SwitchTargetChannel = Channel;
  ULONG delayMs = 0;
  // Stage and index must be 0 on entry: a finished switch leaves them at the end of the last
  // stage, and starting from there would do nothing. The caller is held for all the delays, 23 ms
  // on RfPhilips (20 + 1 + 1 + 1).
  while (!HalChannelSwitchStep(Adapter, &delayMs)) {
    if (delayMs > 0) HalDelay(Adapter, delayMs * 1000);
  }
}

void HalSwitchChannel(AdapterContext* Adapter, UCHAR Channel) {
  if (Channel == 0) Channel = HalDefaultChannel(Adapter);
  // Checked before any state changes, so a channel the chip cannot tune leaves the current one and
  // its record as they are.
  if (!HalRfTypeHasChannel(Adapter->RfChipType, Channel)) return;
  // Keeps HalStartChannelSwitch from starting a timer switch while this one runs.
  Adapter->SwitchInProgress = 1;
  if (UsesStepMachine(Adapter)) {
    Adapter->SwitchStage = 0;
    Adapter->SwitchStepIndex = 0;
    HalRunChannelSwitch(Adapter, Channel);
  } else {
    HalApplyChannelScript(Adapter, Channel);
    HalApplyChannelTxPower(Adapter, Channel);
  }
  Adapter->TunedChannel = Channel;
  Adapter->SwitchInProgress = 0;
  RecordSwitch(Adapter, Channel);
}

void HalStartChannelSwitch(AdapterContext* Adapter, UCHAR Channel) {
  if (Adapter->ChannelSwitch == 0 || Adapter->SwitchInProgress) return;
  // Channel 0 means channel 1 here, not the plan's default as in HalSwitchChannel: under plan 5
  // the two go to 1 and 14.
  if (Channel == 0) Channel = 1;
  if (!HalRfTypeHasChannel(Adapter->RfChipType, Channel)) return;
  // The whole state is set before the timer is armed, because the callback works from it alone.
  // The step index of 0 serves both kinds of chip: it is the first record of a stage and also the
  // script lookup state.
  Adapter->SwitchInProgress = 1;
  Adapter->SwitchTargetChannel = Channel;
  Adapter->SwitchStage = 0;
  Adapter->SwitchStepIndex = 0;
  ArmSwitchTimer(Adapter, 0);
}

void HalChannelSwitchTimerCallback(AdapterContext* Adapter) {
  if (UsesStepMachine(Adapter)) {
    StepMachineTimer(Adapter);
  } else {
    ScriptTimer(Adapter);
  }
}

BOOLEAN HalApplyChannelScript(AdapterContext* Adapter, UCHAR Channel) {
  // A repeat for the same channel costs no writes and no settling time. Code that changes the
  // script's RF registers by another route must also change AppliedScriptChannel, or the next call
  // for that channel will skip the script.
  if (Channel == Adapter->AppliedScriptChannel) return FALSE;
  const RfScriptStep* script = HalChannelScript(Channel);
  if (script != nullptr) HalRunRfScript(Adapter, script, kChannelScriptSteps);
  SetChannel14Filter(Adapter, Channel);
  HalDelay(Adapter, kScriptSettleUs);
  Adapter->AppliedScriptChannel = Channel;
  return TRUE;
}
