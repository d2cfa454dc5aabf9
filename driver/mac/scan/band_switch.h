// The band switch of the dual-band RF chip: a queue of band commands and
// the timer-driven machine that moves the radio to a band (its register
// script spread over timer runs, the band's baseband tables, a channel of
// the band) and then does what the command asked: go on with a survey,
// set one up, return to the home channel and finish the survey, join a BSS
// and wait for its beacon, or join a hidden-SSID candidate and
// authenticate. The dual-band candidate walk that feeds the last command
// is here too.
#pragma once

#include "driver/mac/mgmt/bss_descriptor.h"
#include "driver/mac/node/connection_state.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct RfScriptStep;

// Band commands.
inline constexpr ULONG kBandCommandScanStep = 1;    // go on with the survey on the new band
inline constexpr ULONG kBandCommandSiteSurvey = 2;  // set up a survey of the configured SSID
inline constexpr ULONG kBandCommandSetChannel = 3;  // back to the saved home channel, then finish the survey
inline constexpr ULONG kBandCommandJoinBss = 4;     // join the kept BSS and wait for its beacon
inline constexpr ULONG kBandCommandJoinInfra = 5;   // join the walk's candidate and authenticate

// States of the machine.
inline constexpr ULONG kBandSwitchStart = 0;
inline constexpr ULONG kBandSwitchSelectBand = 1;
inline constexpr ULONG kBandSwitchRunScript = 2;
inline constexpr ULONG kBandSwitchLoadBandTables = 3;
inline constexpr ULONG kBandSwitchFinishSurvey = 4;
inline constexpr ULONG kBandSwitchAuthenticate = 5;
inline constexpr ULONG kBandSwitchDone = 6;
inline constexpr ULONG kBandSwitchPickChannel = 7;
inline constexpr ULONG kBandSwitchRunCommand = 8;

inline constexpr ULONG kBandQueueRoom = 20;

struct BandCommand {
  UCHAR Mode;
  UCHAR RateSetFlag;
  ULONG Command;
};

// The band switch's and the walk's group of AdapterContext. The queue, its
// indexes and Current are guarded by BandSwitchLock (with
// BandSwitchPending); the candidate SSID by JoinWorkLock.
struct BandSwitchState {
  BandCommand Queue[kBandQueueRoom];
  UCHAR QueueRead;
  UCHAR QueueWrite;
  BandCommand Current;
  BandCommand Running;  // the timer's copy of Current
  ULONG Step;           // kBandSwitch*
  const RfScriptStep* Script;
  UINT ScriptSteps;
  UINT ScriptIndex;
  // The BSS of kBandCommandJoinBss, and the walk's candidate of
  // kBandCommandJoinInfra with the SSID to join it with.
  BssDescriptor KeptBss;
  BssDescriptor Candidate;
  SsidRecord CandidateSsid;
  // The dual-band candidate walk (DualBandWalkActive is the connection's):
  // the cursor into the AgedBssList (-1 before the first), the wireless
  // mode it began in, the band it walks (0 the start band, 1 5 GHz, 2
  // 2.4 GHz) and the toggle that starts a survey every other time it ends.
  LONG WalkCursor;
  UCHAR WalkStartBand;
  UCHAR WalkBand;
  UCHAR WalkResurvey;
};

// Queues a command (Mode 8: the chip's first band); dropped during halt
// and when the queue is full.
void MacQueueBandCommand(AdapterContext* Adapter, UCHAR Mode, ULONG RateSetFlag, ULONG Command);
// TRUE while a command is running or waiting.
BOOLEAN HalBandSwitchRunning(AdapterContext* Adapter);

// The walk over the hidden-SSID access points of the AgedBssList when the
// SSID was not found: TRUE when it began (dual-band chip, printable SSID).
BOOLEAN MacConnectSsidDualBand(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength);
// The next candidate's join queued (TRUE), or the walk over (FALSE).
BOOLEAN MacTryNextDualBandCandidate(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength);
// Moves the cursor to the next hidden-SSID entry of the walk's band: 1 with
// *Entry (HomeChannel its channel), 2 when the list is exhausted.
ULONG MacNextHiddenCandidate(AdapterContext* Adapter, BssDescriptor** Entry);
// Queues the candidate's join through the band-command work item, unless
// one is pending or the adapter halts.
void MacScheduleCandidateJoin(AdapterContext* Adapter, const UCHAR* Ssid, ULONG SsidLength);
