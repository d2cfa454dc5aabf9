// The driver's five work items: the routine each record runs, the filling
// of the records, and the scheduling that keeps the adapter alive until a
// scheduled routine has run.
//
// None of the routines applies a guard of its own (the band-switch and
// band-command work keep their work gates, BandSwitchPending and
// JoinWorkPending; the NIC restart drops its own busy count). A work item
// cannot be cancelled, so each scheduled one holds an OutstandingRefs
// reference from MpScheduleWorkItem until its routine has returned: the
// halt's reference wait then also waits for queued work.
#pragma once

#include "driver/miniport/core/timer_records.h"
#include "platform/kernel/ndis/ndis_status.h"

struct AdapterContext;

using WorkItemRoutine = void (*)(AdapterContext* Adapter);

struct WorkItemRow {
  WorkItemId Id;
  const char* Name;
  WorkItemRoutine Routine;
};
extern const WorkItemRow WorkItemTable[kWorkItemCount];

// Fills the five records with their routines and the adapter as context.
void MpInitializeWorkItems(AdapterContext* Adapter);

PNDIS_WORK_ITEM MpWorkItem(AdapterContext* Adapter, WorkItemId id);

// Takes a reference and schedules the record; on failure (it is still
// queued) the reference is given back and the status returned.
[[nodiscard]] NDIS_STATUS MpScheduleWorkItem(AdapterContext* Adapter, WorkItemId id);
