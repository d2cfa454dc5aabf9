// The coalesce pool's free list, shared by coalesced data packets and
// management frames: taken from and returned to under TxLock.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/mgmt_send.h"

MgmtFrameBuffer* MpTakeFrameBuffer(AdapterContext* Adapter) {
  NdisAcquireSpinLock(&Adapter->TxLock);
  MgmtFrameBuffer* buffer = Adapter->CoalesceFreeList;
  if (buffer != nullptr) {
    Adapter->CoalesceFreeList = buffer->Next;
    buffer->Next = nullptr;
    buffer->LinkCheck = 0;
  }
  NdisReleaseSpinLock(&Adapter->TxLock);
  return buffer;
}

void MpReturnFrameBufferLocked(AdapterContext* Adapter, MgmtFrameBuffer* Buffer) {
  if (Buffer == nullptr) return;
  Buffer->PendingNext = nullptr;
  Buffer->Next = Adapter->CoalesceFreeList;
  Adapter->CoalesceFreeList = Buffer;
}

void MpReturnFrameBuffer(AdapterContext* Adapter, MgmtFrameBuffer* Buffer) {
  if (Buffer == nullptr) return;
  NdisAcquireSpinLock(&Adapter->TxLock);
  MpReturnFrameBufferLocked(Adapter, Buffer);
  NdisReleaseSpinLock(&Adapter->TxLock);
}
