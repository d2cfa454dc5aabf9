// The adapter's timer and work-item records as AdapterContext embeds them:
// the numbering of the 31 NDIS miniport timers and the 5 work items, and
// the two arrays that hold them. The callbacks and the guard each one
// applies are in timers.h and work_items.h.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_timer.h"

// One record per timer, in the order they are initialised.
enum class TimerId : UINT {
  // Initialised and cancelled with the others, never armed.
  DeferredPeerState,
  SignalRate,
  SoftwareBeacon,
  Idle1,
  Idle2,
  // Armed by their owners.
  ContentionWindow,
  RateProbation,
  JoinTimeout,
  AuthenticationTimeout,
  AssociationTimeout,
  LedBlink,
  AntennaDiversity,
  DeadZoneThreshold,
  DeadZoneInspect,
  TxPowerTrackingReset,
  TxPowerTracking,
  Roaming,
  PowerSave,
  Countermeasure1,
  Countermeasure2,
  PreAuthentication,
  Dfs,
  ChannelSwitchApply,
  MeasurementReport,
  Protection,
  Resume,
  ChannelSwitch,
  Scan,
  BandSwitch,
  BusyFlag,
  PowerSaveRetry,
  Count
};
inline constexpr size_t kTimerCount = static_cast<size_t>(TimerId::Count);
static_assert(kTimerCount == 31);

enum class WorkItemId : UINT {
  BandSwitch,
  BandCommand,
  NicRestart,
  // Filled with their routines, never scheduled.
  ChannelSwitch,
  SiteSurvey,
  Count
};
inline constexpr size_t kWorkItemCount = static_cast<size_t>(WorkItemId::Count);
static_assert(kWorkItemCount == 5);

struct TimerRecords {
  NDIS_MINIPORT_TIMER Timers[kTimerCount];
  NDIS_WORK_ITEM WorkItems[kWorkItemCount];
};
