// The transmit path as the send handler reaches it: the low-priority queue's
// occupancy, packet classification and the send of a classified packet.
#pragma once

#include "driver/miniport/core/packet_queue.h"
#include "driver/miniport/tx/mgmt_send.h"
#include "platform/kernel/ndis.h"

struct AdapterContext;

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

struct TxClassification {
  UCHAR DestinationKind;
};

// Classifies the packet for transmission; caller holds AdapterLock.
void MpClassifyPacket(AdapterContext* Adapter, PNDIS_PACKET Packet, UCHAR BurstFlag,
                      TxClassification* Classification);
// Sends a classified packet (the transmit path completes it later); caller
// holds AdapterLock.
void MpSendDataPacket(AdapterContext* Adapter, PNDIS_PACKET Packet, const BurstTable* Burst,
                      UINT PacketIndex);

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
  // Length of the prepared probe response in ProbeResponseBlock.
  USHORT PreparedFrameLength;
  // Failures of the link-check null frame since the link check last
  // started (the link check clears it); the third sets ReconnectPending.
  ULONG LinkCheckFailures;
};

// Where the interim transmit path leaves the packets handed to it, for the
// next stage (or a test) to pick up.
struct TxHandoff {
  PacketQueue Packets;
  ULONG Count;
};
