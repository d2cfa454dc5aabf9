// NDIS time: miniport timers (callbacks at dispatch level), work items
// (routines at passive level), the system time, stalls and sleeps. All of it
// runs on the one clock.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

using PNDIS_TIMER_FUNCTION = void (*)(PVOID systemSpecific1, PVOID functionContext,
                                      PVOID systemSpecific2, PVOID systemSpecific3);

// Valid once initialised; an armed timer must not be freed.
struct NDIS_MINIPORT_TIMER {
  PNDIS_TIMER_FUNCTION TimerFunction;
  PVOID FunctionContext;
  NDIS_HANDLE MiniportHandle;
  ULONGLONG ScheduleId;  // the clock's id while armed, else 0
};
using PNDIS_MINIPORT_TIMER = NDIS_MINIPORT_TIMER*;

void NdisMInitializeTimer(PNDIS_MINIPORT_TIMER timer, NDIS_HANDLE miniportAdapterHandle,
                          PNDIS_TIMER_FUNCTION timerFunction, PVOID functionContext);
// Arms the timer once; an armed timer gets the new delay instead.
void NdisMSetTimer(PNDIS_MINIPORT_TIMER timer, UINT millisecondsToDelay);
void NdisMSetPeriodicTimer(PNDIS_MINIPORT_TIMER timer, UINT millisecondPeriod);
// *timerCancelled is TRUE when the timer was armed and is now disarmed;
// a callback already running is not waited for.
void NdisMCancelTimer(PNDIS_MINIPORT_TIMER timer, PBOOLEAN timerCancelled);

struct NDIS_WORK_ITEM;
using NDIS_PROC = void (*)(NDIS_WORK_ITEM* workItem, PVOID context);
struct NDIS_WORK_ITEM {
  PVOID Context;
  NDIS_PROC Routine;
  ULONG_PTR Queued;  // set by the environment while the item waits to run
};
using PNDIS_WORK_ITEM = NDIS_WORK_ITEM*;

void NdisInitializeWorkItem(PNDIS_WORK_ITEM workItem, NDIS_PROC routine, PVOID context);
// Runs the routine once, later, at passive level; cannot be cancelled.
NDIS_STATUS NdisScheduleWorkItem(PNDIS_WORK_ITEM workItem);

// 100 ns units since 1 January 1601.
void NdisGetCurrentSystemTime(PLARGE_INTEGER systemTime);
// Busy wait, any level.
void NdisStallExecution(UINT microsecondsToStall);
// Passive level only.
void NdisMSleep(ULONG microsecondsToSleep);
