// Stand-ins for the miniport calls the radio layer makes: the interrupt
// mask (counted, with the depth of masking), the transmit completion
// (counted, with whether AdapterLock was held) and the Tcb completion of
// the ring recovery (counted; its tests run on a started card).
#include "driver/hal/tests/stand_ins.h"

#include "platform/kernel/execution.h"

namespace hal_testing {
StandInCounts counts;
}

void MpDisableInterrupt(NDIS_HANDLE) { ++hal_testing::counts.masked; }
void MpEnableInterrupt(NDIS_HANDLE) { ++hal_testing::counts.unmasked; }
void MpCompleteTransmits(AdapterContext*) {
  ++hal_testing::counts.completions;
  if (kernel::HeldLockCount() == 1) ++hal_testing::counts.completionsUnderLock;
}
void MpCompleteTcb(AdapterContext*, Tcb*) { ++hal_testing::counts.tcbsCompleted; }

// The rate adaptation's start values are the MAC layer's.
void MacInitRateAdaptation(AdapterContext*) {}
