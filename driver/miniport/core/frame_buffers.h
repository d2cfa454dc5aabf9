// The frame buffers made once at initialisation: the coalesce buffers that
// coalesced data packets and management frames share, the two beacon
// buffers, and the three active-peer records of the contention-window
// tuning.
#pragma once

#include "platform/kernel/ndis_packet.h"
#include "platform/kernel/ndis_types.h"

// A frame being built or sent: {first byte, current length}.
struct FrameBuffer {
  PUCHAR Data;
  USHORT Length;
};

// Coalesce buffer sizes: the buffer, and what its NDIS buffer describes.
inline constexpr ULONG kCoalesceBufferExtra = 528;
inline constexpr ULONG kCoalesceDescribedExtra = 144;

// One buffer of the coalesce pool; a management frame is one too.
struct CoalesceBuffer {
  CoalesceBuffer* Next;          // free list
  PNDIS_BUFFER NdisBuffer;       // describes the first MaxPktSize + 144 bytes
  ULONG Size;
  PUCHAR Virtual;
  NDIS_PHYSICAL_ADDRESS Physical;
  ULONG PacketLength;            // of a coalesced packet
  FrameBuffer View;
  CoalesceBuffer* PendingNext;   // MgmtPendingQueue
  UCHAR UseDataRate;             // a waiting management frame goes at the data rate
};
using MgmtFrameBuffer = CoalesceBuffer;

inline constexpr ULONG kBeaconBuffers = 2;
inline constexpr ULONG kBeaconBufferExtra = 256;

struct BeaconBuffer {
  PUCHAR Virtual;
  NDIS_PHYSICAL_ADDRESS Physical;
  ULONG Size;
  FrameBuffer View;
};

inline constexpr ULONG kProbeResponseBytes = 512;

inline constexpr ULONG kActivePeerRecords = 3;

struct ActivePeerEntry {
  ActivePeerEntry* Next;
  UCHAR Address[6];
  ULONG FrameCount;
};
