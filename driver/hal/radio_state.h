// The radio state group of AdapterContext and the vocabulary the radio
// layer shares with the rest of the driver: the RF chip types, the chip
// revisions, the wireless-mode bits and the RF power states.
#pragma once

#include "driver/hal/channel/radar_state.h"
#include "platform/kernel/ndis/ndis_types.h"

struct RfScriptStep;

// RF chip types, as bits 0-3 of EEPROM word 6 give them.
enum RfChipTypeValue : UCHAR {
  RfType1 = 1,
  RfRfmd = 2,
  RfPhilips = 3,
  RfMaxim = 4,
  RfGct = 5,
  RfRfmd2 = 6,
  RfMaxim2822 = 7,
  RfMaxim2825 = 8,
  RfZpx6B01 = 9,
  RfZpx6B02 = 10,
  RfZpx6B01v2 = 11,
};
// Tables indexed by RF chip type cover every value of the four EEPROM bits.
inline constexpr unsigned kRfChipTypeSlots = 16;

// MAC chip revisions.
inline constexpr ULONG kChipRevision00000100 = 0x00000100;  // RF words through the hardware shifter
inline constexpr ULONG kChipRevision00000200 = 0x00000200;
inline constexpr ULONG kChipRevision01000100 = 0x01000100;  // with b2ndCut: the "2C" chip
inline constexpr ULONG kChipRevision01000200 = 0x01000200;

// WirelessMode bits.
inline constexpr UCHAR kWirelessMode5GHz = 1;
inline constexpr UCHAR kWirelessModeB = 2;
inline constexpr UCHAR kWirelessModeG = 4;
inline constexpr UCHAR kWirelessModeAuto = 8;

enum RfPowerStateValue : UCHAR {
  RfOn = 0,
  RfOff = 1,         // low power: radio off, halt, D3, maximum power save
  RfSleep = 2,       // fast power-save sleep
  RfOffDelayed = 3,  // a request only: executed as RfOff after a settling wait
};

// The receive-rate counts the protection check keeps per station heard:
// directed data frames at 1, 2, 5.5 and 11 Mb/s.
inline constexpr unsigned kStationRxSlots = 64;
inline constexpr unsigned kStationRxRateCount = 4;
struct StationRxRates {
  UCHAR InUse;
  UCHAR Address[6];
  ULONG Frames[kStationRxRateCount];
};

// The radio's parameters of the link, kept while a survey visits other
// channels (link_parameters.h); the home channel, the wireless mode and
// the current TX rate are kept in the survey's own record.
struct SavedLinkParameters {
  UCHAR DataRateHwIndex;
  UCHAR BasicRateHwIndex;
  USHORT DataRate;
  UCHAR SupportedRates[12];
  USHORT SupportedRateCount;
  UCHAR BssRates[16];
  USHORT BssRateCount;
  UCHAR InitialGainIndex;
  UCHAR CckCsLevel;
};

struct RadioState {
  UCHAR RfChipType;  // from the EEPROM's board data, refined once by the variant detection
  ULONG ChipRevision;
  UCHAR CurrentWirelessMode;  // the effective mode (the configured one is WirelessMode)
  UCHAR TunedChannel;
  RfPowerStateValue RfPowerState;

  // HalSetRfPowerState: the guard (0 idle, 1 a change runs) and the latest
  // request that arrived while a change ran, stored as state + 1 (0: none).
  LONG RfPowerBusy;
  LONG RfPowerRequest;
  // Power-save config bits 0-1 as HalInitRf captured them.
  UCHAR ThreeWireModeBits;
  // Marks read by HalSetRfPowerState's epilogue: a return to full power is
  // being restarted, and the transmit completion runs.
  UCHAR ResumeRunning;
  UCHAR TxCompletionRunning;

  // Dynamic carrier-sense threshold: the threshold and the countdown to
  // the next evaluation, the running and last sums, the hits in each
  // direction and the restart request of a survey.
  ULONG DcstThreshold;
  USHORT DcstCountdown;
  ULONG DcstSum;
  ULONG DcstLastSum;
  USHORT DcstUpgradeHits;
  USHORT DcstFallbackHits;
  UCHAR DcstRestart;
  // Dynamic initial gain: the skip flag, the hit counts of the gain and of
  // the CCK level, the false-alarm limits and the dual-band chip's
  // low-signal flag.
  UCHAR DigSkip;
  USHORT DigUpCount;
  USHORT DigDownCount;
  USHORT DigCckUpCount;
  USHORT DigCckDownCount;
  ULONG FalseAlarmLow;
  ULONG FalseAlarmHigh;
  UCHAR DigLowSignal;
  // ERP (erp.h): protection mode, preamble state (1 long), the newer-
  // revision flag, and the configured and working beacon intervals.
  UCHAR ProtectionMode;
  UCHAR PreambleState;
  UCHAR NewerRevision;
  USHORT BeaconInterval;
  USHORT WorkingBeaconInterval;
  // The protection check (protection.h): the stations' receive-rate
  // counts, and the use-protection flag the own beacon is built with.
  StationRxRates StationRx[kStationRxSlots];
  UCHAR BeaconUseProtection;
  // The link parameters saved at a survey's start.
  SavedLinkParameters LinkSave;
  // Signal strength (0-100) of the current BSS, the value before it, and
  // the average; -1 before any frame.
  LONG SignalStrength;
  LONG PreviousSignalStrength;
  LONG AveragedSignalStrength;
  // Antenna diversity: the check period and the signal threshold per RF
  // chip type.
  USHORT AntennaCheckPeriod;
  USHORT AntennaThresholds[kRfChipTypeSlots];
  // The current transmit rate (500 kb/s units).
  UCHAR CurrentTxRate;

  // Antenna diversity (antenna.h): the chip-maker AP flag, the evaluation's
  // ticks, trial, signal before the trial, failed trials, consecutive
  // transmit failures, frames since the last tick and evaluating flag; the
  // dead zone's state, error and good-frame counts, retry ratio, signal at
  // the switch, window start (TSF) and measured window length.
  UCHAR ChipMakerAp;
  USHORT AntennaTickCount;
  UCHAR AntennaTrialPending;
  LONG AntennaSignalBeforeTrial;
  ULONG AntennaFailedTrials;
  ULONG AntennaTxFailures;
  ULONG AntennaFramesSinceTick;
  ULONG AntennaEvaluating;
  UCHAR DeadZoneState;
  ULONG DeadZoneErrors;
  ULONG DeadZoneGoodFrames;
  ULONG DeadZoneRetryRatio;
  LONG DeadZoneSignalAtSwitch;
  ULONGLONG DeadZoneWindowStart;
  ULONGLONG DeadZoneWindowLength;
  // LED set-up (led_setup.h): the LED mode and the blink period; the
  // blink timer's tick counter and the traffic sum (directed bytes
  // received plus bytes sent) at its last activity decision
  // (driver/mac/link/led_patterns.h).
  UCHAR LedMode;
  USHORT LedBlinkTicks;
  USHORT LedBlinkCounter;
  ULONGLONG LedTrafficSum;

  // Gain, antenna and LEDs.
  UCHAR InitialGainIndex;
  UCHAR CckCsLevel;
  UCHAR CurrentAntenna;
  UCHAR LedState;
  // The single-band chips' RF register 12 state (signal formula).
  UCHAR RfReg12State;
  // The dual-band machinery (band scripts, band switch) is in use.
  UCHAR DualBandInUse;
  // Channel lists of the current plan and mode (channel_plans.h).
  UCHAR ScanChannelList[162];
  UCHAR ScanChannelCount;
  UCHAR AllowedChannelList[162];
  UCHAR AllowedChannelCount;
  // The channel the station returns to.
  UCHAR HomeChannel;

  // Channel switch (channel_switch.h): the step machine's target, stage
  // (0-2) and step index (on the dual-band chip the index holds the timer
  // switch's state), the in-progress flag and the TSF at the last switch.
  UCHAR SwitchTargetChannel;
  UCHAR SwitchStage;
  UCHAR SwitchStepIndex;
  UCHAR SwitchInProgress;
  ULONG TsfAtSwitchLow;
  ULONG TsfAtSwitchHigh;
  // Dual-band chip: the channel whose script is in the synthesizer (0 none),
  // the band programmed (0 none, 1 or 4), the timer switch's script and
  // position, and the band-programming flag.
  UCHAR AppliedScriptChannel;
  UCHAR ProgrammedBand;
  const RfScriptStep* SwitchScript;
  UCHAR SwitchScriptIndex;
  UCHAR BandProgramming;
  // Per-mode timing records (modes 1, 2 and 4), see wireless_mode.h.
  UCHAR ModeTimings[3][7];

  // TX power (tx_power.h): the signal level class (0: signal up to 80,
  // 1: 81-90, 2: above 90), the rate-dependent offsets, the MAX2825's CCK
  // filter loaded, and the offsets suspended (in ad hoc).
  UCHAR SignalLevelClass;
  UCHAR RateCckOffset;
  UCHAR RateOfdmOffset;
  UCHAR CckPowerRegistersLoaded;
  UCHAR RateTxPowerSuspended;
  // The channel whose power is being programmed (its CCK filter).
  UCHAR TxPowerChannel;
  // TX power tracking (tx_power_tracking.h).
  UCHAR TrackingState;
  UCHAR TrackingSettledCount;
  UCHAR TrackingSampleIndex;
  UCHAR TrackingSamples[3];
  UCHAR TrackingOfdmTarget;
  UCHAR TrackingCckTarget;
  UCHAR TrackedOfdmIndex;
  UCHAR TrackedCckIndex;
  UCHAR TrackingUpGain;
  UCHAR TrackingUpDistance;
  UCHAR TrackingDownGain;
  UCHAR TrackingDownDistance;
  UCHAR LastFrameOfdm;
  ULONG TrackingTxCount;
  ULONG TrackingTxCountAtStep;
  UCHAR RatePowerApplied;

  // Tuning values stored by the vendor diagnostic OIDs.
  UCHAR BbRegister1LowBits;
  UCHAR Register99LowBits;

  // The radar detector (radar_detector.h).
  RadarDetectorState Radar;
};
