// The hang test and the transmit ring recovery (see tx_hang.h).
#include "driver/hal/tx/tx_hang.h"

#include <atomic>

#include "driver/hal/radio_ports.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/tcb_completion.h"
#include "driver/miniport/tx/tx_ring.h"

namespace {

constexpr ULONG kPciStatus = 6;
constexpr USHORT kPciStatusErrors = 0xF800;  // bits 11-15
constexpr USHORT kHangLimit = 2;
constexpr USHORT kHangLimitPowerSave = 8;
// The chip's current-descriptor registers of the two rings.
constexpr ULONG kRegTxLowRing = 0x20;
constexpr ULONG kRegTxNormalRing = 0x24;
// The status word: bytes 2-3 of a descriptor's word 0 (OWN among them).
constexpr ULONG kTxStatusWord = 0xFFFF0000;

// One more check on the ring's oldest posted frame; TRUE past the limit.
bool OldestStuck(TxQueue* Queue, USHORT Limit) {
  // TcbsInUse is counted with interlocked operations by the send paths.
  if (std::atomic_ref<LONG>(Queue->TcbsInUse).load() <= 0 || Queue->NextToComplete == nullptr) return false;
  Tcb* oldest = Queue->NextToComplete;
  if (oldest->HangChecks < 0xFFFF) oldest->HangChecks += 1;
  return oldest->HangChecks > Limit;
}

bool LastDescriptorOwned(const TxQueue* Queue, const Tcb* Frame) {
  const ULONG last = (Frame->FirstDescriptor + Frame->DescriptorCount + Queue->NumDescriptors - 1) %
                     Queue->NumDescriptors;
  return (Queue->Start[last].Control & kTxOwn) != 0;
}

// The chip has passed posted frames: a frame done after one it still owns,
// or its current descriptor outside the posted ones.
bool Skipped(AdapterContext* Adapter, const TxQueue* Queue, ULONG Register) {
  const LONG posted = std::atomic_ref<LONG>(const_cast<LONG&>(Queue->TcbsInUse)).load();
  const Tcb* head = Queue->NextToComplete;
  const Tcb* tail = head;
  bool ownedSeen = false;
  const Tcb* t = head;
  for (LONG i = 0; i < posted && t != nullptr; ++i, t = t->Next) {
    const bool owned = LastDescriptorOwned(Queue, t);
    if (ownedSeen && !owned) return true;
    ownedSeen = ownedSeen || owned;
    tail = t;
  }
  const ULONG h = head->FirstDescriptor;
  const ULONG tIndex = tail->FirstDescriptor;
  if (h >= Queue->NumDescriptors || tIndex >= Queue->NumDescriptors) return false;
  const ULONG hAddress = Queue->DescriptorPhysical[h];
  const ULONG tAddress = Queue->DescriptorPhysical[tIndex];
  const ULONG current = HalRead32(Adapter, Register);
  if (h < tIndex) return current < hAddress || current > tAddress;
  if (h > tIndex) return current > tAddress && current < hAddress;
  return false;
}

void Recover(AdapterContext* Adapter, TxQueue* Queue, ULONG Register, bool Normal) {
  if (Queue->TcbsInUse <= 0 || Queue->NextToComplete == nullptr || Queue->NumDescriptors == 0) return;
  if (!Skipped(Adapter, Queue, Register)) return;
  const ULONG current = HalRead32(Adapter, Register);
  ULONG found = Queue->NumDescriptors;
  for (ULONG i = 0; i < Queue->NumDescriptors; ++i) {
    if (Queue->DescriptorPhysical[i] == current) {
      found = i;
      break;
    }
  }
  if (found < Queue->NumDescriptors) {
    while (Queue->TcbsInUse > 0 && Queue->NextToComplete != nullptr) {
      Tcb* oldest = Queue->NextToComplete;
      // The normal ring's free count is kept under TxLock (the management
      // senders lower it there).
      if (Normal) NdisDprAcquireSpinLock(&Adapter->TxLock);
      Queue->FreeDescriptors += oldest->DescriptorCount;
      if (Normal) NdisDprReleaseSpinLock(&Adapter->TxLock);
      oldest->HighQueue = 0;
      oldest->NormalQueue = Normal ? 1 : 0;
      MpCompleteTcb(Adapter, oldest);
    }
    if (Normal) NdisDprAcquireSpinLock(&Adapter->TxLock);
    Queue->NextDescriptor = found;
    if (Normal) NdisDprReleaseSpinLock(&Adapter->TxLock);
  }
  for (ULONG i = 0; i < Queue->NumDescriptors; ++i) Queue->Start[i].Control &= ~kTxStatusWord;
}

}  // namespace

BOOLEAN HalDetectHang(AdapterContext* Adapter) {
  USHORT status = 0;
  if (NdisReadPciSlotInformation(Adapter->MiniportHandle, 0, kPciStatus, &status, sizeof status) ==
          sizeof status &&
      (status & kPciStatusErrors) != 0) {
    return TRUE;
  }
  const USHORT limit = Adapter->PowerSaveMode != 0 ? kHangLimitPowerSave : kHangLimit;
  if (Adapter->RFOff != 0) return FALSE;
  if (OldestStuck(&Adapter->TxLowQueue, limit)) return TRUE;
  if (OldestStuck(&Adapter->TxNormalQueue, limit)) return TRUE;
  return FALSE;
}

void HalRecoverNormalTxRing(AdapterContext* Adapter) {
  Recover(Adapter, &Adapter->TxNormalQueue, kRegTxNormalRing, true);
}

void HalRecoverLowTxRing(AdapterContext* Adapter) {
  Recover(Adapter, &Adapter->TxLowQueue, kRegTxLowRing, false);
}
