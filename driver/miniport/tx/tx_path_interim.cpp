// Interim transmit path, until the transmit path proper (classification,
// descriptors, coalescing) replaces this file: classification gives no
// destination kind, and a packet handed over is only recorded on
// InterimTxHandoff, still owned by the driver and not yet completed, for
// the next stage to pick up.
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/tx_path.h"

void MpClassifyPacket(AdapterContext* Adapter, PNDIS_PACKET Packet, UCHAR BurstFlag,
                      TxClassification* Classification) {
  Classification->DestinationKind = 0;
}

void MpSendDataPacket(AdapterContext* Adapter, PNDIS_PACKET Packet, const BurstTable* Burst,
                      UINT PacketIndex) {
  MpQueueAppend(&Adapter->InterimTxHandoff.Packets, Packet);
  ++Adapter->InterimTxHandoff.Count;
}
