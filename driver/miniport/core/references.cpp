// OutstandingRefs: interlocked reference taking and dropping, the drain
// events, and the halt's drop and wait.
#include "driver/miniport/core/references.h"

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/core/adapter_flags.h"

namespace {

constexpr UINT kReferenceWaitSliceMs = 2000;

}  // namespace

void MpReferenceAdapter(AdapterContext* Adapter) {
  NdisInterlockedIncrement(&Adapter->OutstandingRefs);
}

void MpDereferenceAdapter(AdapterContext* Adapter) {
  LONG left = NdisInterlockedDecrement(&Adapter->OutstandingRefs);
  if (left == 0) {
    NdisSetEvent(&Adapter->RefsDrainedEvent);
    return;
  }
  // Read without AdapterLock: the reset sets and clears it atomically.
  if (left == 1 && MpFlagSet(Adapter->ResetActive)) NdisSetEvent(&Adapter->ResetDrainEvent);
}

void MpDropAdapterReference(AdapterContext* Adapter) { MpDereferenceAdapter(Adapter); }

void MpWaitForReferences(AdapterContext* Adapter) {
  // Only the event ends the wait: it is set by whichever drop reached 0,
  // after which nothing touches the record, so the caller may free it.
  while (!NdisWaitEvent(&Adapter->RefsDrainedEvent, kReferenceWaitSliceMs)) {
  }
}
