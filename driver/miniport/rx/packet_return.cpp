// The return-packet handler: a receive packet the protocol kept comes back,
// its Rfd chain goes back to the free list, and the reference the packet
// held on the adapter is dropped.
#include "driver/miniport/core/miniport_handlers.h"
#include "driver/miniport/rx/rx_ring.h"

void MpReturnPacket(NDIS_HANDLE MiniportAdapterContext, PNDIS_PACKET Packet) {
  auto* Adapter = static_cast<AdapterContext*>(MiniportAdapterContext);
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  Rfd* descriptor = MpRfdOfPacket(Packet);
  MpUnlinkHeldRfd(Adapter, descriptor);
  // A reassembled frame holds a chain of Rfds: every one goes back, its
  // buffer view restored.
  MpReturnIndicatedChain(Adapter, descriptor);
  BOOLEAN resetActive = Adapter->ResetActive;
  NdisReleaseSpinLock(&Adapter->AdapterLock);

  // The reference goes last, after the whole chain is back and the lock is
  // released: once it reaches 0 a halting thread may free the record, so
  // the event is the last thing touched.
  LONG remaining = NdisInterlockedDecrement(&Adapter->OutstandingRefs);
  if (remaining == 0) {
    NdisSetEvent(&Adapter->RefsDrainedEvent);
  } else if (resetActive && remaining == 1) {
    NdisSetEvent(&Adapter->ResetDrainEvent);
  }
}
