// The work that the driver's timers and work items run, one function per
// timer or work item, named by the code that owns it (the MAC management,
// the radio layer, power management, the OID code). Each is called by the
// NDIS callback of its record (timers.cpp, work_items.cpp) once that
// callback's guard lets it work, with the adapter the record belongs to.
#pragma once

struct AdapterContext;

// X(function): the work of each armed timer, in table order.
#define TAMSO_TIMER_WORK(X)                  \
  X(MacContentionWindowTimer)                \
  X(MacRateProbationTimer)                   \
  X(MacJoinTimeout)                          \
  X(MacAuthenticationTimeout)                \
  X(MacAssociationTimeout)                   \
  X(MacLedBlinkTimer)                        \
  X(HalAntennaDiversityTimerCallback)        \
  X(HalDeadZoneThresholdTimerCallback)       \
  X(HalDeadZoneInspectTimerCallback)         \
  X(HalTxPowerTrackingResetTimerCallback)    \
  X(HalTxPowerTrackingTimerCallback)         \
  X(MacRoamingTimer)                         \
  X(MacPowerSaveTimer)                       \
  X(SecCountermeasureTimer1)                 \
  X(SecCountermeasureTimer2)                 \
  X(SecPreauthCandidateTimer)                \
  X(MacDfsTimer)                             \
  X(MacChannelSwitchApplyTimer)              \
  X(MacMeasurementReportTimer)               \
  X(HalProtectionTimerCallback)              \
  X(MpResumeTimerCallback)                   \
  X(HalChannelSwitchTimerCallback)           \
  X(MacScanTimer)                            \
  X(MacBandSwitchTimer)                      \
  X(MacResetBusyFlagTimer)                   \
  X(MacPowerSaveRetryTimer)

// X(function): the routine of each work item, in record order.
#define TAMSO_WORK_ITEM_ROUTINES(X) \
  X(MacBandSwitchWorkItem)          \
  X(MacBandCommandWorkItem)         \
  X(MpRestartNicWorkItem)           \
  X(MacChannelSwitchWorkItem)       \
  X(MacSiteSurveyWorkItem)

#define TAMSO_DECLARE_DEFERRED_WORK(name) void name(AdapterContext* Adapter);
TAMSO_TIMER_WORK(TAMSO_DECLARE_DEFERRED_WORK)
TAMSO_WORK_ITEM_ROUTINES(TAMSO_DECLARE_DEFERRED_WORK)
#undef TAMSO_DECLARE_DEFERRED_WORK
