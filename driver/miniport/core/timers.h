// The register of the driver's timers: for each of the 31 timer records the
// callback it runs and the guard the callback applies before and after its
// work, the initialisation of every record with the adapter as context, and
// the halt-side steps that stop them (cancel every timer, then flush the
// callbacks already running).
//
// Guards, as the table in timers.cpp gives them per timer:
// - ref: one OutstandingRefs reference is held while the callback works;
// - stop: when SurpriseRemoved or Halting is set the callback cancels its
//   own timer and returns without work;
// - halt: when Halting is set the callback returns without work;
// - none: the callback works unconditionally.
// Whatever its guard, a callback that ends while the adapter halts leaves
// its timer disarmed, so nothing it re-armed outlives the halt's flush.
#pragma once

#include "driver/miniport/core/timer_records.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Guard bits of a table row.
using TimerGuard = UCHAR;
inline constexpr TimerGuard kGuardNone = 0;
inline constexpr TimerGuard kGuardRef = 1u << 0;
inline constexpr TimerGuard kGuardStop = 1u << 1;
inline constexpr TimerGuard kGuardHalt = 1u << 2;

// The work of a timer, run by its NDIS callback once the guard lets it.
using TimerWork = void (*)(AdapterContext* adapter);

struct TimerRow {
  TimerId Id;
  const char* Name;  // the timer's role
  TimerWork Work;    // null for the records that are never armed
  TimerGuard Guard;
};
extern const TimerRow TimerTable[kTimerCount];

// Initialises the 31 timer records with their callbacks, the adapter as
// context and MiniportHandle, after the work-item records
// (MpInitializeWorkItems). No timer is armed.
void MpInitializeTimers(AdapterContext* adapter);

PNDIS_MINIPORT_TIMER MpTimer(AdapterContext* adapter, TimerId id);

// Halt side: cancels all 31 timers, then waits (passive level) until no
// timer callback of the driver is due or running. Halting must be set
// first, so that no callback re-arms its timer behind the cancel.
void MpCancelTimers(AdapterContext* adapter);
void MpFlushTimers();
