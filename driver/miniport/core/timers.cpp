// The timer register: one row per timer record (role, work, guard), the
// NDIS callback of each record that applies its row's guard around the
// work, the initialisation of the records, and the halt's cancel and flush.
#include "driver/miniport/core/adapter_flags.h"
#include "driver/miniport/core/timers.h"

#include <array>
#include <atomic>
#include <utility>

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/deferred_callbacks.h"
#include "driver/miniport/core/references.h"
#include "driver/miniport/core/work_items.h"
#include "platform/kernel/ndis/ndis_interrupt.h"

namespace {

constexpr TimerGuard kRefStop = kGuardRef | kGuardStop;
constexpr TimerGuard kRefHalt = kGuardRef | kGuardHalt;

}  // namespace

// Indexed directly by TimerId, so a new row must stand at the position of its enumerator. Defined
// outside the unnamed namespace because timers.h declares it extern.
constexpr TimerRow TimerTable[kTimerCount] = {
    {TimerId::DeferredPeerState, "deferred peer state", nullptr, kGuardNone},
    {TimerId::SignalRate, "signal rate", nullptr, kGuardNone},
    {TimerId::SoftwareBeacon, "software beacon", nullptr, kGuardNone},
    {TimerId::Idle1, "idle 1", nullptr, kGuardNone},
    {TimerId::Idle2, "idle 2", nullptr, kGuardNone},
    {TimerId::ContentionWindow, "contention window", MacContentionWindowTimer, kRefStop},
    {TimerId::RateProbation, "rate probation", MacRateProbationTimer, kGuardRef},
    {TimerId::JoinTimeout, "join timeout", MacJoinTimeout, kGuardRef},
    {TimerId::AuthenticationTimeout, "authentication timeout", MacAuthenticationTimeout, kGuardRef},
    {TimerId::AssociationTimeout, "association timeout", MacAssociationTimeout, kGuardRef},
    {TimerId::LedBlink, "LED blink", MacLedBlinkTimer, kRefStop},
    {TimerId::AntennaDiversity, "antenna diversity", HalAntennaDiversityTimerCallback, kGuardStop},
    {TimerId::DeadZoneThreshold, "dead-zone threshold", HalDeadZoneThresholdTimerCallback, kGuardStop},
    {TimerId::DeadZoneInspect, "dead-zone inspect", HalDeadZoneInspectTimerCallback, kGuardStop},
    {TimerId::TxPowerTrackingReset, "TX power tracking reset", HalTxPowerTrackingResetTimerCallback,
     kGuardStop},
    {TimerId::TxPowerTracking, "TX power tracking", HalTxPowerTrackingTimerCallback, kGuardStop},
    {TimerId::Roaming, "roaming", MacRoamingTimer, kRefHalt},
    {TimerId::PowerSave, "power save", MacPowerSaveTimer, kGuardRef},
    {TimerId::Countermeasure1, "countermeasure 1", SecCountermeasureTimer1, kGuardRef},
    {TimerId::Countermeasure2, "countermeasure 2", SecCountermeasureTimer2, kGuardRef},
    {TimerId::PreAuthentication, "pre-authentication", SecPreauthCandidateTimer, kRefStop},
    {TimerId::Dfs, "DFS", MacDfsTimer, kGuardRef},
    {TimerId::ChannelSwitchApply, "channel-switch apply", MacChannelSwitchApplyTimer, kRefStop},
    {TimerId::MeasurementReport, "measurement report", MacMeasurementReportTimer, kGuardRef},
    {TimerId::Protection, "protection", HalProtectionTimerCallback, kGuardNone},
    {TimerId::Resume, "resume", MpResumeTimerCallback, kGuardNone},
    {TimerId::ChannelSwitch, "channel switch", HalChannelSwitchTimerCallback, kGuardNone},
    {TimerId::Scan, "scan", MacScanTimer, kGuardHalt},
    {TimerId::BandSwitch, "band switch", MacBandSwitchTimer, kGuardNone},
    {TimerId::BusyFlag, "busy flag", MacResetBusyFlagTimer, kGuardNone},
    {TimerId::PowerSaveRetry, "power-save retry", MacPowerSaveRetryTimer, kGuardNone},
};

namespace {

// Evaluated at compile time by the static_assert below: a row out of place would otherwise give a
// timer another timer's work and guard without any error.
constexpr bool RowsInRecordOrder() {
  for (size_t i = 0; i < kTimerCount; ++i) {
    if (static_cast<size_t>(TimerTable[i].Id) != i) return false;
  }
  return true;
}

bool StopRequested(AdapterContext* Adapter) {
  return MpFlagSet(Adapter->SurpriseRemoved) || MpFlagSet(Adapter->Halting);
}

// The result is dropped on purpose, since cancelling a timer that is not armed is normal here:
// MpCancelTimers goes through every record, armed or not.
void CancelTimer(AdapterContext* Adapter, TimerId id) {
  BOOLEAN cancelled = FALSE;
  NdisMCancelTimer(MpTimer(Adapter, id), &cancelled);
}

// What every timer's NDIS callback does: the guard of its row around the
// row's work.
void RunTimer(AdapterContext* Adapter, TimerId id) {
  const TimerRow& row = TimerTable[static_cast<size_t>(id)];
  // The guards are tested before the reference is taken, so the early returns have none to give
  // back. Cancelling here is what ends a periodic timer, which would otherwise keep firing.
  if ((row.Guard & kGuardStop) != 0 && StopRequested(Adapter)) {
    CancelTimer(Adapter, id);
    return;
  }
  // Looks at Halting alone, so a row with this guard keeps working after surprise removal.
  // Roaming, for example, still runs then, whereas LED blink with kRefStop has already returned
  // above.
  if ((row.Guard & kGuardHalt) != 0 && MpFlagSet(Adapter->Halting)) {
    CancelTimer(Adapter, id);
    return;
  }
  if ((row.Guard & kGuardRef) != 0) MpReferenceAdapter(Adapter);
  // The rows for records that are never armed have no work; if one fires anyway, the callback does
  // nothing.
  if (row.Work != nullptr) row.Work(Adapter);
  // The halt cancels every timer and then flushes the callbacks that were
  // running; one that re-armed itself meanwhile must not outlive that.
  if (MpFlagSet(Adapter->Halting)) CancelTimer(Adapter, id);
  // Must stay the last use of Adapter. Once the reference is gone the halt's wait may end and the
  // record may be freed, so the cancel above has to come first.
  if ((row.Guard & kGuardRef) != 0) MpDereferenceAdapter(Adapter);
}

// NDIS passes the callback the adapter as context but not which timer fired, so each record gets
// its own instantiation with its index built in.
template <size_t Index>
void TimerCallback(PVOID, PVOID functionContext, PVOID, PVOID) {
  RunTimer(static_cast<AdapterContext*>(functionContext), static_cast<TimerId>(Index));
}

template <size_t... Index>
constexpr auto MakeTimerCallbacks(std::index_sequence<Index...>) {
  // The pack expands in index order, so entry i is the callback that runs row i of the table.
  return std::array<PNDIS_TIMER_FUNCTION, sizeof...(Index)>{&TimerCallback<Index>...};
}
constexpr auto kTimerCallbacks = MakeTimerCallbacks(std::make_index_sequence<kTimerCount>{});

}  // namespace

static_assert(RowsInRecordOrder());

PNDIS_MINIPORT_TIMER MpTimer(AdapterContext* Adapter, TimerId id) {
  return &Adapter->Timers[static_cast<size_t>(id)];
}

void MpInitializeTimers(AdapterContext* Adapter) {
  // MiniportHandle must be filled in before this function is called, because the loop below stores
  // it in each timer record.
  MpInitializeWorkItems(Adapter);
  for (size_t i = 0; i < kTimerCount; ++i) {
    NdisMInitializeTimer(&Adapter->Timers[i], Adapter->MiniportHandle, kTimerCallbacks[i],
                         Adapter);
  }
}

// A cancel does not wait for a callback that has already started. With Halting set beforehand,
// such a callback disarms its own timer as it ends, and MpFlushTimers then waits for it.
void MpCancelTimers(AdapterContext* Adapter) {
  for (size_t i = 0; i < kTimerCount; ++i) CancelTimer(Adapter, static_cast<TimerId>(i));
}

// Waits for the queued DPCs of the whole system, not just this adapter's, and therefore must be
// called at passive level. It belongs after MpCancelTimers, as a timer still armed could queue a
// new callback once the flush is over.
void MpFlushTimers() { KeFlushQueuedDpcs(); }
