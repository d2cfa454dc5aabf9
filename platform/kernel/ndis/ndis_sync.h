// NDIS synchronisation: spin locks (an all-zero lock is a valid unlocked
// lock), notification events, interlocked operations.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct NDIS_SPIN_LOCK {
  ULONG SpinLock;  // 0 free, 1 held, 2 held with waiters
  KIRQL OldIrql;   // level to return to on release
};
using PNDIS_SPIN_LOCK = NDIS_SPIN_LOCK*;

void NdisAllocateSpinLock(PNDIS_SPIN_LOCK lock);
void NdisFreeSpinLock(PNDIS_SPIN_LOCK lock);
// Raises to dispatch level and takes the lock.
void NdisAcquireSpinLock(PNDIS_SPIN_LOCK lock);
void NdisReleaseSpinLock(PNDIS_SPIN_LOCK lock);
// The caller already runs at dispatch level.
void NdisDprAcquireSpinLock(PNDIS_SPIN_LOCK lock);
void NdisDprReleaseSpinLock(PNDIS_SPIN_LOCK lock);

// A notification event: stays signalled until reset.
struct NDIS_EVENT {
  ULONG Signalled;
};
using PNDIS_EVENT = NDIS_EVENT*;

void NdisInitializeEvent(PNDIS_EVENT event);
void NdisSetEvent(PNDIS_EVENT event);
void NdisResetEvent(PNDIS_EVENT event);
// Passive level only. TRUE when signalled, FALSE after `msToWait` ms;
// 0 waits without limit.
BOOLEAN NdisWaitEvent(PNDIS_EVENT event, UINT msToWait);

LONG NdisInterlockedIncrement(LONG* addend);
LONG NdisInterlockedDecrement(LONG* addend);
LONG NdisInterlockedExchange(LONG* target, LONG value);
