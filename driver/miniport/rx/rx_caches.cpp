// The receive caches: the duplicate cache and the reassembly table, which
// live in the adapter record. The start empties both; the halt gives back
// every frame a reassembly still holds before emptying them.
#include "driver/miniport/rx/rx_caches.h"

#include "driver/miniport/core/adapter.h"
#include "driver/miniport/rx/rx_chain.h"

void MpAllocateRxCaches(AdapterContext* Adapter) {
  NdisZeroMemory(&Adapter->DupCache, sizeof Adapter->DupCache);
  NdisZeroMemory(Adapter->DefragTable, sizeof Adapter->DefragTable);
}

void MpFreeRxCaches(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->AdapterLock);
  for (DefragSlot& slot : Adapter->DefragTable) {
    Rfd* head = slot.Head;
    slot.Head = nullptr;
    slot.Used = 0;
    if (head != nullptr) MpReleaseRxPacket(Adapter, head->Packet);
  }
  NdisZeroMemory(&Adapter->DupCache, sizeof Adapter->DupCache);
  NdisReleaseSpinLock(&Adapter->AdapterLock);
}
