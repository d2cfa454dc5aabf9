// Host side of the DMA set-up calls: what they grant, and what a miniport
// holds (tests read it to find map registers never freed).
#pragma once

#include <climits>

#include "platform/kernel/ndis/ndis_types.h"

namespace kernel {

struct DmaPolicy {
  bool RefuseScatterGather = false;
  // Map-register requests refused before one is granted; kRefuseAlways
  // refuses every one.
  unsigned MapRegisterRefusals = 0;
  static constexpr unsigned kRefuseAlways = UINT_MAX;
};
// Replaces the policy (and restarts its count of refusals).
void SetDmaPolicy(const DmaPolicy& policy);

struct DmaState {
  bool ScatterGather = false;    // scatter-gather DMA initialised
  ULONG MaximumMapping = 0;      // of the scatter-gather set-up
  ULONG MapRegisters = 0;        // held, 0 when none
  ULONG MapRegisterMapping = 0;  // their largest mapping
  UINT MapRegisterRequests = 0;  // requests made, granted or not
};
DmaState DmaStateOf(NDIS_HANDLE miniport);

// Forgets every miniport's DMA state and the policy (between tests).
void ResetDma();

}  // namespace kernel
