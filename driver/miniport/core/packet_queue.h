// Queues of NDIS packets (WaitingSendQueue, AbortQueue), linked through the
// first slot of each packet's miniport-reserved area, and the rest of what
// the send path keeps there.
#pragma once

#include "platform/kernel/ndis/ndis.h"

// The send path's use of a packet's miniport-reserved area.
struct MpSendReserved {
  PNDIS_PACKET Next;       // queue link
  PVOID TxLink;            // the transmit path's own use
  UINT PhysicalPageCount;  // cached sizes, valid while SizesValid is set
  UINT BufferCount;
  UINT TotalLength;
  UCHAR SizesValid;
};
static_assert(sizeof(MpSendReserved) <= sizeof(NDIS_PACKET{}.MiniportReserved));
static_assert(offsetof(MpSendReserved, Next) == 0);

inline MpSendReserved* MpSendReservedOf(PNDIS_PACKET Packet) {
  return reinterpret_cast<MpSendReserved*>(Packet->MiniportReserved);
}

struct PacketQueue {
  PNDIS_PACKET Head;
  PNDIS_PACKET Tail;
};

inline bool MpQueueIsEmpty(const PacketQueue* Queue) { return Queue->Head == nullptr; }

inline void MpQueueAppend(PacketQueue* Queue, PNDIS_PACKET Packet) {
  MpSendReservedOf(Packet)->Next = nullptr;
  if (Queue->Tail == nullptr) {
    Queue->Head = Packet;
  } else {
    MpSendReservedOf(Queue->Tail)->Next = Packet;
  }
  Queue->Tail = Packet;
}

inline void MpQueueInsertHead(PacketQueue* Queue, PNDIS_PACKET Packet) {
  MpSendReservedOf(Packet)->Next = Queue->Head;
  Queue->Head = Packet;
  if (Queue->Tail == nullptr) Queue->Tail = Packet;
}

inline PNDIS_PACKET MpQueueRemoveHead(PacketQueue* Queue) {
  PNDIS_PACKET Packet = Queue->Head;
  if (Packet == nullptr) return nullptr;
  Queue->Head = MpSendReservedOf(Packet)->Next;
  if (Queue->Head == nullptr) Queue->Tail = nullptr;
  MpSendReservedOf(Packet)->Next = nullptr;
  return Packet;
}
