// The transmit path as the send handler reaches it: the low-priority queue's
// occupancy, packet classification and the send of a classified packet.
#pragma once

#include "driver/miniport/core/packet_queue.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "platform/kernel/ndis/ndis.h"

struct AdapterContext;

// Copies N bytes of the packet's data from Offset on, across its buffers;
// FALSE when the packet is shorter.
bool MpCopyPacketBytes(PNDIS_PACKET Packet, UINT Offset, UINT N, PUCHAR Out);

// A transmit queue: its ring and Tcbs (Tcbs in use change by interlocked
// calls).
#include "driver/miniport/tx/tx_control_block.h"

inline constexpr UINT kMaxBurstMembers = 5;

// One entry per burst member: the flag and the member's air duration.
struct BurstMember {
  UCHAR Flag;
  USHORT Duration;
};
struct BurstTable {
  BurstMember Members[kMaxBurstMembers];
  UCHAR MemberCount;
  UCHAR BurstFlag;  // 1 when at least two members form a burst
};

// What the classification learns of a packet, and the send uses.
struct TxClassification {
  UINT FrameLength;      // body + 28
  UINT BodyLength;       // after the Ethernet header is replaced
  UINT FragmentCount;
  UINT DescriptorCount;
  UCHAR Destination[6];
  UCHAR Source[6];
  USHORT EtherType;      // or the 802.3 length
  UCHAR DestinationKind;
  UCHAR Coalesce;
};

// The largest frame body the transmit path sends.
inline constexpr UINT kMaxTxBodyBytes = 2304;
// The status a packet the transmit path refuses is completed with: an
// empty or over-long body, no network yet, no link.
inline constexpr NDIS_STATUS kTxStatusRefused = static_cast<NDIS_STATUS>(0x80010004);
// Descriptors one packet may use at most.
inline constexpr UINT kMaxTxDescriptorsPerPacket = 16;

// Classifies the packet for transmission (with PlanOnly, no fragmentation
// is planned: the burst pre-pass). Caller holds AdapterLock.
void MpClassifyPacket(AdapterContext* Adapter, PNDIS_PACKET Packet, BOOLEAN PlanOnly,
                      TxClassification* Classification);
// Sends a classified packet on the low ring: it ends posted (completed by
// the transmit completion), back on WaitingSendQueue (no coalesce buffer
// or no room; at the head when it came from there), or completed with a
// failure status. Caller holds AdapterLock (released around completions).
void MpSendDataPacket(AdapterContext* Adapter, PNDIS_PACKET Packet, BOOLEAN FromQueue,
                      const TxClassification* Classification, const BurstTable* Burst,
                      UINT PacketIndex);
// Sends a packet now when the path and the ring are free, else queues it.
// Caller holds AdapterLock.
void MpResendPacket(AdapterContext* Adapter, PNDIS_PACKET Packet);
// The transmit completion's step for the waiting data packets. Caller holds
// AdapterLock.
void MpSendWaitingPackets(AdapterContext* Adapter);

// The power-save hold queue of the access point (PsHoldQueue): packets for
// dozing stations, in the order they came. Caller holds AdapterLock.
// Hold: the packet goes to the queue's tail (it is completed later).
void MpHoldPacket(AdapterContext* Adapter, PNDIS_PACKET Packet);
// Takes the first held packet whose destination is the station (Length
// bytes of address); null when none is held for it.
PNDIS_PACKET MpTakeHeldPacket(AdapterContext* Adapter, const UCHAR* Station, ULONG Length);
// Sends every packet held for the station, in queue order.
void MpReleaseBufferedFrames(AdapterContext* Adapter, const UCHAR* Station, ULONG Length);
// Completes every held packet with NDIS_STATUS_FAILURE (never sent), each
// once, AdapterLock released around each completion.
void MpFlushHeldPackets(AdapterContext* Adapter);

// The transmit path's own state: the driver's sequence counter (the low 12
// bits go into the sequence-control field).
struct TxRingCounters {
  ULONGLONG SuccessFrames;
  ULONGLONG SuccessBytes;
  ULONGLONG FailedFrames;
  ULONGLONG FailedBytes;
};
struct TxPathState {
  USHORT SequenceNumber;
  ULONGLONG RetryTotal;    // retries of every completed frame
  ULONG LowRingCompleted;  // frames completed on the low ring (the LED blink reads it)
  TxRingCounters HighRing;
  TxRingCounters NormalRing;
  TxRingCounters LowRing;
  // Management frames waiting for room on the normal ring (TxLock).
  MgmtPendingQueue MgmtPending;
  // Packets held for dozing stations, and how many.
  PacketQueue PsHoldQueue;
  ULONG PsHeldCount;
  // Length of the prepared probe response in ProbeResponseBlock.
  USHORT PreparedFrameLength;
  // Failures of the link-check null frame since the link check last
  // started (the link check clears it); the third sets ReconnectPending.
  ULONG LinkCheckFailures;
  // The map register the next mapped buffer goes through (the completion
  // ends mappings in the same order from MapRegisterIndex).
  ULONG MapRegisterNext;
  // The scratch area several coalesced fragments are copied through.
  UCHAR CoalesceScratch[3000];
};

