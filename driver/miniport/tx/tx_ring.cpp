// Ring helpers of the transmit side.
#include "driver/miniport/tx/tx_ring.h"

#include "driver/hal/radio_ports.h"
#include "driver/hal/rf/rf_power.h"
#include "driver/miniport/core/adapter.h"

namespace {
// Microseconds, so the stall in MpKickTxQueue lasts 1 ms.
constexpr UINT kRfOnSettleUs = 1000;
}  // namespace

TxQueue* MpTxQueue(AdapterContext* Adapter, TxQueueIndex Ring) {
  switch (Ring) {
    case TxQueueNormal: return &Adapter->TxNormalQueue;
    case TxQueueHigh: return &Adapter->TxHighQueue;
    default: return &Adapter->TxLowQueue;
  }
}

BOOLEAN MpReserveTxDescriptors(AdapterContext* Adapter, TxQueueIndex Ring, ULONG N) {
  TxQueue* queue = MpTxQueue(Adapter, Ring);
  if (queue->FreeDescriptors <= N) return FALSE;
  // Afterwards the index points past the reserved run, so a caller needing its first descriptor
  // reads NextDescriptor before the call. With 64 descriptors, index 62 and N = 4 give 66 % 64 =
  // 2.
  queue->NextDescriptor = (queue->NextDescriptor + N) % queue->NumDescriptors;
  queue->FreeDescriptors -= N;
  return TRUE;
}

ULONG MpNextRingIndex(ULONG Index, ULONG Size) { return Index == Size - 1 ? 0 : Index + 1; }

ULONG MpKickTxQueue(AdapterContext* Adapter, ULONG Queue) {
  if (Queue == 0 && Adapter->RfPowerState != RfOn) {
    HalSetRfPowerState(Adapter, RfOn);
    NdisStallExecution(kRfOnSettleUs);
  }
  // Queue 2 writes 0x40. Only 0 to 3 fit the byte: 4 would give 0x100, which the cast cuts to 0.
  HalWrite8(Adapter, RegTxPoll, static_cast<UCHAR>(0x10 << Queue));
  return 0;
}

USHORT MpNextSequenceNumber(AdapterContext* Adapter) {
  LARGE_INTEGER now;
  NdisGetCurrentSystemTime(&now);  // read, not used
  // Returns the value before the increment; 65535 wraps to 0.
  return Adapter->TxPath.SequenceNumber++;
}
