// The band switch: the command queue and the timer machine that moves the
// dual-band RF chip to a band, one step per timer run, and then runs the
// command.
#include "driver/mac/scan/band_switch.h"

#include "driver/hal/bb_access.h"
#include "driver/hal/channel/channel_plans.h"
#include "driver/hal/channel/channel_switch.h"
#include "driver/hal/signal/gain_control.h"
#include "driver/hal/radio_seams.h"
#include "driver/mac/scan/band_scripts.h"
#include "driver/hal/rf/rf_access.h"
#include "driver/hal/rf/rf_init.h"
#include "driver/hal/rf/rf_script.h"
#include "driver/hal/channel/wireless_mode.h"
#include "driver/mac/node/connection.h"
#include "driver/mac/mgmt/mgmt_frame.h"
#include "driver/mac/scan/survey.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "driver/miniport/core/timers.h"
#include "driver/miniport/core/work_items.h"

namespace {

// Both OFDM registers get the same value in SelectBand: kOfdmBandOffModeB for mode B, kOfdmBandOn
// for the other modes.
constexpr UCHAR kOfdmBand15 = 0x15;
constexpr UCHAR kOfdmBand17 = 0x17;
constexpr UCHAR kOfdmBandOn = 0x40;
constexpr UCHAR kOfdmBandOffModeB = 0x00;
constexpr ULONG kBeaconWaitMs = 1500;
constexpr ULONG kFinishSettleMs = 500;
constexpr ULONG kScriptStepMs = 2;

// BandSwitchPending: 1 idle, 2 one command running, each further queued
// command one more.
constexpr UCHAR kPendingIdle = 1;
constexpr UCHAR kPendingRunning = 2;

// A delay of 0 still goes through the timer, so the next step is a separate timer run and not a
// nested call.
void Arm(AdapterContext* Adapter, ULONG Ms) { NdisMSetTimer(MpTimer(Adapter, TimerId::BandSwitch), Ms); }

// Resolves the automatic mode by chip: the two types tested here start on 5 GHz, the others in
// mode B. An explicit mode passes through unchanged.
UCHAR TargetMode(const AdapterContext* Adapter, UCHAR Mode) {
  if (Mode != kWirelessModeAuto) return Mode;
  return Adapter->RfChipType == RfMaxim2825 || Adapter->RfChipType == RfZpx6B02 ? kWirelessMode5GHz
                                                                                  : kWirelessModeB;
}

// The configured SSID, or the last printable one when it is not printable.
SsidRecord ConfiguredSsid(const AdapterContext* Adapter) {
  SsidRecord ssid{};
  // Clamped before the copy, because ssid.Bytes is filled by this length. A null buffer gives an
  // empty record.
  const ULONG length = Adapter->SSID.Length > kSsidMaxLength ? kSsidMaxLength : Adapter->SSID.Length;
  if (Adapter->SSID.Buffer == nullptr) return ssid;
  if (MacIsSsidUnprintable(Adapter->SSID.Buffer, length)) return Adapter->LastPrintableSsid;
  if (length != 0) NdisMoveMemory(ssid.Bytes, Adapter->SSID.Buffer, length);
  ssid.Length = length;
  return ssid;
}

// Sets the mode-dependent registers on each switch, but chooses the long register script only when
// the chip holds the other band. Both paths meet again at kBandSwitchLoadBandTables.
ULONG SelectBand(AdapterContext* Adapter) {
  BandSwitchState& b = Adapter->BandSwitch;
  // Stays set across the following timer runs until RunCommand clears it, once the channel switch
  // has finished.
  Adapter->BandProgramming = 1;
  const UCHAR mode = TargetMode(Adapter, b.Running.Mode);
  // Written back because the later steps read Running.Mode for the baseband settings, the channel
  // list and the rate set, and need the resolved mode there.
  b.Running.Mode = mode;
  Adapter->CurrentWirelessMode = mode;
  const UCHAR value = mode == kWirelessModeB ? kOfdmBandOffModeB : kOfdmBandOn;
  HalWriteOfdm(Adapter, kOfdmBand15, value);
  HalWriteOfdm(Adapter, kOfdmBand17, value);
  HalSetModeTiming(Adapter, mode);
  // Modes B and G share the 2.4 GHz script, so the band is reduced to two values. Going from B to
  // G finds the band already programmed and skips the script.
  const UCHAR band = mode == kWirelessMode5GHz ? kWirelessMode5GHz : kWirelessModeG;
  const BOOLEAN programmed = band == kWirelessMode5GHz
                                 ? Adapter->ProgrammedBand == kWirelessMode5GHz
                                 : Adapter->ProgrammedBand == kWirelessModeB ||
                                       Adapter->ProgrammedBand == kWirelessModeG;
  if (programmed) {
    b.Step = kBandSwitchLoadBandTables;
    return 0;
  }
  b.Script = MacBandScript(band, &b.ScriptSteps);
  b.ScriptIndex = 0;
  Adapter->ProgrammedBand = band;
  // The band's synthesizer set-up replaces the channel's words.
  Adapter->AppliedScriptChannel = 0;
  b.Step = kBandSwitchRunScript;
  return 0;
}

// One pair of the band's script per run (a serial block counts as one).
ULONG RunScript(AdapterContext* Adapter) {
  BandSwitchState& b = Adapter->BandSwitch;
  // A missing script or an index past its end counts as a finished script, so the machine moves on
  // instead of reading outside the table.
  if (b.Script == nullptr || b.ScriptIndex >= b.ScriptSteps) {
    b.Step = kBandSwitchLoadBandTables;
    return kScriptStepMs;
  }
  const RfScriptStep& step = b.Script[b.ScriptIndex];
  switch (step.Op) {
    case kRfScriptEnd:
      b.Step = kBandSwitchLoadBandTables;
      return kScriptStepMs;
    case kRfScriptBlock:
      // The block helper returns the index to resume from, so a block of several pairs is passed
      // over in one timer run.
      b.ScriptIndex = HalRunRfScriptBlock(Adapter, b.Script, b.ScriptIndex, b.ScriptSteps);
      return kScriptStepMs;
    case kRfScriptWait:
      b.ScriptIndex += 1;
      // The wait becomes the timer delay in milliseconds: a value of 5000 gives 5, and one below
      // 1000 gives 0.
      return step.Value / 1000;
    default:
      HalWriteRfRegister(Adapter, step.Op, step.Value);
      b.ScriptIndex += 1;
      return 0;
  }
}

// Refreshes the channel list for the new mode and starts tuning to the channel it returns. On 0
// the tuned and home channels stay as they were, and the command still runs.
ULONG PickChannel(AdapterContext* Adapter) {
  const UCHAR channel = HalUpdateChannelList(Adapter, Adapter->BandSwitch.Running.Mode);
  if (channel != 0) {
    Adapter->TunedChannel = channel;
    Adapter->HomeChannel = channel;
    HalStartChannelSwitch(Adapter, channel);
  }
  Adapter->BandSwitch.Step = kBandSwitchRunCommand;
  return 1;
}

ULONG RunCommand(AdapterContext* Adapter) {
  BandSwitchState& b = Adapter->BandSwitch;
  // The step is left unchanged, so the timer comes back here every millisecond until the channel
  // switch is over.
  if (Adapter->SwitchInProgress) return 1;
  MacBuildRateSet(Adapter, b.Running.Mode, b.Running.RateSetFlag);
  Adapter->BandProgramming = 0;
  // Done is the default next step; only the commands that start another channel switch replace it
  // below with a step that waits for the switch.
  b.Step = kBandSwitchDone;
  switch (b.Running.Command) {
    case kBandCommandScanStep:
      Adapter->Survey.VisitIndex = 0;
      Adapter->MlmeState = Adapter->RegScanType != 0 ? kMlmeStatePassiveScan : kMlmeStateActiveScan;
      MacStartScanTimer(Adapter);
      return 0;
    case kBandCommandSiteSurvey: {
      const SsidRecord ssid = ConfiguredSsid(Adapter);
      MacSetupSiteSurvey(Adapter, 0, nullptr, 0, ssid.Bytes, ssid.Length, Adapter->RegScanType, 1,
                         Adapter->ScanChannelList, Adapter->ScanChannelCount, Adapter->ScanMinChTime,
                         Adapter->ScanMaxChTime);
      return 0;
    }
    case kBandCommandSetChannel:
      Adapter->HomeChannel = Adapter->Survey.SavedHomeChannel;
      HalStartChannelSwitch(Adapter, Adapter->HomeChannel);
      // The survey can be finished only after the radio is back on the saved home channel, so that
      // is left to a later step.
      b.Step = kBandSwitchFinishSurvey;
      return 1;
    case kBandCommandJoinBss:
      if (Adapter->DIG) HalSetInitialGain(Adapter, 1);
      Adapter->HomeChannel = b.KeptBss.Channel;
      if (!MacJoinBss(Adapter, &b.KeptBss, Adapter->SupportedRates, Adapter->SupportedRateCount,
                      Adapter->HomeChannel)) {
        Adapter->ReconnectTargetFound = 0;
      }
      // Holds the machine for 1500 ms before Done, so a queued command cannot change the band
      // right after the join starts. A failed join waits just as long.
      return kBeaconWaitMs;
    case kBandCommandJoinInfra: {
      SsidRecord ssid{};
      // The SSID is copied out under JoinWorkLock, so the checks and the copy into the candidate
      // work on one consistent record without holding the lock.
      NdisAcquireSpinLock(&Adapter->JoinWorkLock);
      ssid = b.CandidateSsid;
      NdisReleaseSpinLock(&Adapter->JoinWorkLock);
      if (MacIsSsidUnprintable(ssid.Bytes, ssid.Length)) ssid = Adapter->LastPrintableSsid;
      if (ssid.Length > kSsidMaxLength) ssid.Length = kSsidMaxLength;
      // Cleared first so that a shorter SSID leaves no bytes of a longer one behind it.
      NdisZeroMemory(b.Candidate.Ssid, sizeof b.Candidate.Ssid);
      if (ssid.Length != 0) NdisMoveMemory(b.Candidate.Ssid, ssid.Bytes, ssid.Length);
      b.Candidate.SsidHolder.Length = ssid.Length;
      Adapter->HomeChannel = b.Candidate.Channel;
      // If the preparation fails, the step stays at Done and the command ends without tuning or
      // authenticating.
      if (MacPrepareInfraJoin(Adapter, &b.Candidate, Adapter->SupportedRates, Adapter->SupportedRateCount)) {
        Adapter->TunedChannel = Adapter->HomeChannel;
        HalStartChannelSwitch(Adapter, Adapter->HomeChannel);
        b.Step = kBandSwitchAuthenticate;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// The command is over: the next queued one starts at once, or the
// machine is idle (or the halt that waits for it is told).
void Done(AdapterContext* Adapter) {
  BandSwitchState& b = Adapter->BandSwitch;
  NdisAcquireSpinLock(&Adapter->BandSwitchLock);
  // Drops the finished command: 3 becomes 2 and the next one runs, 2 becomes 1 and the machine is
  // idle. A result of 0 means the count had already been lowered elsewhere while this command ran.
  Adapter->BandSwitchPending = static_cast<UCHAR>(Adapter->BandSwitchPending - 1);
  const UCHAR pending = Adapter->BandSwitchPending;
  if (pending > kPendingIdle) {
    b.Current = b.Queue[b.QueueRead];
    b.QueueRead = static_cast<UCHAR>((b.QueueRead + 1) % kBandQueueRoom);
  }
  NdisReleaseSpinLock(&Adapter->BandSwitchLock);
  if (pending == 0) {
    NdisSetEvent(&Adapter->BandSwitchIdleEvent);
  } else if (pending > kPendingIdle) {
    // Called after BandSwitchLock is released, because it takes that lock itself and a spin lock
    // cannot be taken twice by its holder.
    MacBandSwitchWorkItem(Adapter);
  }
}

// One step; the delay before the next, or nothing when the command is over.
void Step(AdapterContext* Adapter) {
  BandSwitchState& b = Adapter->BandSwitch;
  ULONG delay = 0;
  switch (b.Step) {
    case kBandSwitchStart:
      b.Step = kBandSwitchSelectBand;
      delay = Adapter->LinkUp ? 1 : 0;
      break;
    case kBandSwitchSelectBand: delay = SelectBand(Adapter); break;
    case kBandSwitchRunScript: delay = RunScript(Adapter); break;
    case kBandSwitchLoadBandTables:
      HalLoadOfdmBbTable(Adapter);
      HalApplyBandBbSettings(Adapter, b.Running.Mode);
      b.Step = kBandSwitchPickChannel;
      delay = 1;
      break;
    case kBandSwitchPickChannel: delay = PickChannel(Adapter); break;
    case kBandSwitchRunCommand: delay = RunCommand(Adapter); break;
    case kBandSwitchFinishSurvey:
      if (Adapter->SwitchInProgress) {
        delay = 1;
        break;
      }
      MacFinishSiteSurvey(Adapter, TRUE);
      b.Step = kBandSwitchDone;
      delay = kFinishSettleMs;
      break;
    case kBandSwitchAuthenticate:
      if (Adapter->SwitchInProgress) {
        delay = 1;
        break;
      }
      MacStartAuthentication(Adapter, &b.Candidate);
      b.Step = kBandSwitchDone;
      delay = 1;
      break;
    default:
      // kBandSwitchDone lands here. The return skips Arm: Done has either restarted the machine,
      // which arms the timer itself, or left it idle.
      Done(Adapter);
      return;
  }
  Arm(Adapter, delay);
}

}  // namespace

// Starts the command through the work item when the machine is idle, otherwise puts it in the
// ring. A refused command is dropped without any report to the caller.
void MacQueueBandCommand(AdapterContext* Adapter, UCHAR Mode, ULONG RateSetFlag, ULONG Command) {
  BandSwitchState& b = Adapter->BandSwitch;
  const BandCommand entry{Mode, static_cast<UCHAR>(RateSetFlag), Command};
  NdisAcquireSpinLock(&Adapter->BandSwitchLock);
  const UCHAR pending = Adapter->BandSwitchPending;
  if (pending == kPendingIdle) {
    b.Current = entry;
    Adapter->BandSwitchPending = kPendingRunning;
    NdisReleaseSpinLock(&Adapter->BandSwitchLock);
    (void)MpScheduleWorkItem(Adapter, WorkItemId::BandSwitch);
    return;
  }
  // Nothing during halt; a full ring refuses the command rather than
  // overwrite one that has not run.
  if (pending > kPendingIdle && static_cast<ULONG>(pending - kPendingRunning) < kBandQueueRoom) {
    // The count less kPendingRunning is the number of waiting commands: at 2 one runs and none
    // wait, at 5 three wait. The count and the ring entry change under one lock, so Done sees both
    // or neither.
    Adapter->BandSwitchPending = static_cast<UCHAR>(pending + 1);
    b.Queue[b.QueueWrite] = entry;
    b.QueueWrite = static_cast<UCHAR>((b.QueueWrite + 1) % kBandQueueRoom);
  }
  NdisReleaseSpinLock(&Adapter->BandSwitchLock);
}

BOOLEAN HalBandSwitchRunning(AdapterContext* Adapter) { return Adapter->BandSwitchPending >= kPendingRunning; }

// Entry point for each command, reached from the work item or directly from Done. It resets the
// step and takes a private copy of Current, which the steps may then modify.
void MacBandSwitchWorkItem(AdapterContext* Adapter) {
  BandSwitchState& b = Adapter->BandSwitch;
  b.Step = kBandSwitchStart;
  NdisAcquireSpinLock(&Adapter->BandSwitchLock);
  b.Running = b.Current;
  NdisReleaseSpinLock(&Adapter->BandSwitchLock);
  Arm(Adapter, 0);
}

// The steps run under AdapterLock, as the survey's and the join's own
// steps do.
void MacBandSwitchTimer(AdapterContext* Adapter) {
  // AdapterLock is the outer lock: BandSwitchLock and JoinWorkLock are taken inside it by the
  // steps, so code holding either must not then acquire AdapterLock.
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Step(Adapter);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}
