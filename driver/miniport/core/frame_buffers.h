// The frame buffers made once at initialisation: the coalesce buffers that
// coalesced data packets and management frames share, the two beacon
// buffers, and the three active-peer records of the contention-window
// tuning.
#pragma once

#include <cstddef>

#include "driver/miniport/core/record_width.h"
#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_types.h"

// A frame being built or sent, and every {pointer, 16-bit length} holder of
// the driver's records: {first byte, current length}. The pointer keeps an
// 8-byte slot in both widths, so a holder is 16 bytes, 8-aligned, as the
// records that carry holders count them (BssDescriptor 1,640 bytes in both
// widths, the 56-byte coalesce record and the 96-byte Rfd in the 32-bit
// build).
struct FrameBuffer {
  alignas(8) PUCHAR Data;
  alignas(8) USHORT Length;
};
static_assert(sizeof(FrameBuffer) == 16 && alignof(FrameBuffer) == 8);
static_assert(offsetof(FrameBuffer, Length) == 8);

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
  UCHAR LinkCheck;               // the link check's null frame, watched by the completion
};
static_assert(sizeof(CoalesceBuffer) == ByWidth(56, 80));
using MgmtFrameBuffer = CoalesceBuffer;

inline constexpr ULONG kBeaconBuffers = 2;
inline constexpr ULONG kBeaconBufferExtra = 256;

// A beacon buffer sits in a record of the coalesce pool's kind (56 bytes in
// the 32-bit build), never on that pool's free list: its size, virtual and
// physical address and frame view.
using BeaconBuffer = CoalesceBuffer;

inline constexpr ULONG kProbeResponseBytes = 512;

inline constexpr ULONG kActivePeerRecords = 3;

struct ActivePeerEntry {
  ActivePeerEntry* Next;
  UCHAR Address[6];
  ULONG FrameCount;
};
