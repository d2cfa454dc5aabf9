// The access point's power-save hold queue: packets for dozing stations
// wait here, linked through their miniport-reserved area, until their
// station wakes (they go out in order through the normal send) or a flush
// completes them unsent.
#include "driver/mac/node/station_table.h"
#include "driver/miniport/core/adapter.h"
#include "driver/miniport/tx/tx_path.h"

namespace {

// Length may be shorter than an address, and then only the leading bytes are compared. A Length
// over 6, or a packet whose bytes cannot be copied, matches nothing.
bool AddressedTo(PNDIS_PACKET Packet, const UCHAR* Station, ULONG Length) {
  UCHAR destination[6];
  if (Length > sizeof destination || !MpCopyPacketBytes(Packet, 0, Length, destination)) return false;
  return MpEqualMemory(destination, Station, Length) != FALSE;
}

}  // namespace

void MpHoldPacket(AdapterContext* Adapter, PNDIS_PACKET Packet) {
  MpQueueAppend(&Adapter->TxPath.PsHoldQueue, Packet);
  Adapter->TxPath.PsHeldCount += 1;
}

// Searches from the head, so repeated calls hand out one station's packets in the order they were
// held. Returns null when none matches.
PNDIS_PACKET MpTakeHeldPacket(AdapterContext* Adapter, const UCHAR* Station, ULONG Length) {
  PacketQueue* queue = &Adapter->TxPath.PsHoldQueue;
  PNDIS_PACKET before = nullptr;
  for (PNDIS_PACKET p = queue->Head; p != nullptr; before = p, p = MpSendReservedOf(p)->Next) {
    if (!AddressedTo(p, Station, Length)) continue;
    PNDIS_PACKET next = MpSendReservedOf(p)->Next;
    if (before == nullptr) {
      queue->Head = next;
    } else {
      MpSendReservedOf(before)->Next = next;
    }
    // When the last packet leaves, Tail steps back to its predecessor, or to null if it was the
    // only one; otherwise it would still point at a packet outside the queue.
    if (queue->Tail == p) queue->Tail = before;
    MpSendReservedOf(p)->Next = nullptr;
    Adapter->TxPath.PsHeldCount -= 1;
    return p;
  }
  return nullptr;
}

void MpReleaseBufferedFrames(AdapterContext* Adapter, const UCHAR* Station, ULONG Length) {
  while (PNDIS_PACKET packet = MpTakeHeldPacket(Adapter, Station, Length)) {
    // Only a full 6-byte address can look up a station entry. The zero check keeps the count from
    // wrapping below 0.
    if (Length == 6) {
      if (StationEntry* e = MacFindStation(Adapter, Station); e != nullptr && e->BufferedFrames != 0) {
        e->BufferedFrames -= 1;
      }
    }
    MpResendPacket(Adapter, packet);
  }
}

// Caller holds AdapterLock. Each packet is unlinked and counted out before the lock is released,
// and the next pass reads the head afresh, so the queue may change during the completion.
void MpFlushHeldPackets(AdapterContext* Adapter) {
  while (PNDIS_PACKET packet = MpQueueRemoveHead(&Adapter->TxPath.PsHoldQueue)) {
    Adapter->TxPath.PsHeldCount -= 1;
    NdisReleaseSpinLock(&Adapter->AdapterLock);
    NdisMSendComplete(Adapter->MiniportHandle, packet, NDIS_STATUS_FAILURE);
    NdisAcquireSpinLock(&Adapter->AdapterLock);
  }
  for (StationEntry& e : Adapter->StationTable) e.BufferedFrames = 0;
}
