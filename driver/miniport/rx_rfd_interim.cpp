// Interim Rfd list handling for the return-packet handler, until the
// receive ring's own code replaces this file: an Rfd moves from the held
// list to the free list; the packet is left as the receive path built it.
#include "driver/miniport/adapter.h"
#include "driver/miniport/rx_ring.h"

void MpUnlinkHeldRfd(AdapterContext* Adapter, Rfd* Descriptor) {
  RemoveEntryList(&Descriptor->Link);
  --Adapter->RfdHeldList.Count;
  Descriptor->Flags &= ~kRfdHeldByProtocol;
}

void MpReinitializeRfdPacket(AdapterContext* Adapter, Rfd* Descriptor) {}

void MpReturnRfdToFreeList(AdapterContext* Adapter, Rfd* Descriptor) {
  InsertTailList(&Adapter->RfdFreeList.Head, &Descriptor->Link);
  ++Adapter->RfdFreeList.Count;
}
