// The interrupt handling's own fields of AdapterContext (InterruptMask and
// the last interrupt status are with the NDIS bookkeeping): the NDIS
// interrupt object, the unclaimed-interrupt counter of the DebugIRQ check,
// the beacon interrupt counters and phase, and the timer-interrupt schedule
// (continuous-timer flag and the two due times, TSF values where 0 counts
// as due at once).
#pragma once

#include "platform/kernel/ndis/ndis_interrupt.h"
#include "platform/kernel/ndis/ndis_types.h"

struct InterruptState {
  NDIS_MINIPORT_INTERRUPT Interrupt;
  USHORT UnclaimedInterrupts;
  ULONGLONG BeaconInterruptsA;  // beacon interrupt A (bit 10) in an IBSS
  ULONGLONG BeaconInterruptsB;  // beacon interrupt B (bit 11)
  UCHAR BeaconPhase;
  UCHAR ContinuousTimer;        // the 1 ms compare-timer mode under heavy receive
  ULONG RadarSampleDue;
  ULONG MeasurementDue;
};
