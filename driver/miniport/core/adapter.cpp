// Creation and release of the adapter record, and the byte comparison the
// OID, receive and access-point code share.
#include "driver/miniport/core/adapter.h"

#include <new>

#include "platform/kernel/execution/checking.h"

NDIS_STATUS MpAllocateAdapter(AdapterContext** Adapter) {
  *Adapter = nullptr;
  PVOID block = nullptr;
  NDIS_STATUS status = NdisAllocateMemoryWithTag(&block, sizeof(AdapterContext), kAdapterPoolTag);
  if (status != NDIS_STATUS_SUCCESS) return status;
  NdisZeroMemory(block, sizeof(AdapterContext));
  auto* adapter = new (block) AdapterContext;  // default-initialised: stays zero

  adapter->OutstandingRefs = 1;
  InitializeListHead(&adapter->RfdFreeList.Head);
  InitializeListHead(&adapter->RfdRingList.Head);
  InitializeListHead(&adapter->RfdHeldList.Head);

  NdisInitializeEvent(&adapter->RefsDrainedEvent);
  NdisInitializeEvent(&adapter->SurveyDoneEvent);
  NdisInitializeEvent(&adapter->ChannelSwitchDoneEvent);
  NdisInitializeEvent(&adapter->ResetDrainEvent);
  NdisInitializeEvent(&adapter->BandSwitchIdleEvent);
  NdisInitializeEvent(&adapter->JoinWorkIdleEvent);

  NdisAllocateSpinLock(&adapter->AdapterLock);
  NdisAllocateSpinLock(&adapter->TxLock);
  NdisAllocateSpinLock(&adapter->BandSwitchLock);
  NdisAllocateSpinLock(&adapter->JoinWorkLock);
  // The transmit completion takes TxLock inside AdapterLock, never the
  // other way round.
  kernel::DeclareLockOrder(&adapter->AdapterLock, &adapter->TxLock);

  *Adapter = adapter;
  return NDIS_STATUS_SUCCESS;
}

BOOLEAN MpEqualMemory(const void* A, const void* B, ULONG Length) {
  const auto* a = static_cast<const UCHAR*>(A);
  const auto* b = static_cast<const UCHAR*>(B);
  for (ULONG i = 0; i < Length; ++i) {
    if (a[i] != b[i]) return FALSE;
  }
  return TRUE;
}
