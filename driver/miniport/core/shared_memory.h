// The adapter's DMA set-up and the memory the frame paths use, made once at
// initialisation and given back by MpFreeAdapter: the shared-memory group
// of AdapterContext, the failure values the system error log carries, and
// the allocation, ring lay-out and receive-buffer calls.
#pragma once

#include "driver/miniport/core/frame_buffers.h"
#include "driver/miniport/rx/rx_descriptor.h"
#include "driver/miniport/rx/rx_ring.h"
#include "driver/miniport/tx/tx_control_block.h"
#include "platform/kernel/ndis/ndis.h"

struct AdapterContext;

// Pool tag of the Rfd lookaside list, and the Rfd block size it hands out.
inline constexpr ULONG kRfdPoolTag = MakePoolTag("6A02");

// Values of the out-of-resources error-log entry: what could not be had.
inline constexpr ULONG kFailPoolMemory = 0x401;
inline constexpr ULONG kFailSharedMemory = 0x402;
inline constexpr ULONG kFailDma = 0x403;
inline constexpr ULONG kFailBufferPool = 0x404;
inline constexpr ULONG kFailNdisBuffer = 0x405;
inline constexpr ULONG kFailPacketPool = 0x406;
inline constexpr ULONG kFailPacket = 0x407;
inline constexpr ULONG kFailLookaside = 0x408;

// Receive pools.
inline constexpr UINT kRxPacketPoolOverflow = 128;
inline constexpr UINT kRxProtocolReservedBytes = 16;
inline constexpr UINT kRxBufferPoolDescriptors = 128;
inline constexpr USHORT kRfdLookasideDepth = 0;  // the system's choice

// Initialisation needs more Rfds than this.
inline constexpr ULONG kMinimumRfds = 4;

// Indexes of the diagnostic counters of shared allocations.
enum SharedMemoryKind : ULONG { SharedNonCached = 0, SharedCached = 1, SharedKinds = 2 };

// The shared-memory group of AdapterContext. The low ring (TxLowQueue)
// and the three Rfd lists are declared with the send and return paths.
struct SharedMemoryState {
  TxQueue TxNormalQueue;
  TxQueue TxHighQueue;
  TxQueue BeaconRing;                 // kBeaconDescriptors, no Tcbs
  SharedBlock HeaderSliceBlock;       // every Tcb's header slices
  SharedBlock MicSliceBlock;          // the low Tcbs' 8-byte slices
  ULONG MapRegisterIndex;
  // MpCheckScatterGatherList counters.
  ULONG SgNeedsCopyCount;
  ULONG SgDirectCount;

  ActivePeerEntry* ActivePeerRecords;
  ActivePeerEntry* ActivePeerFreeList;

  BeaconBuffer* BeaconBuffers;        // kBeaconBuffers
  ULONG CurrentBeaconBuffer;          // the one on the air
  SharedBlock ProbeResponseBlock;

  CoalesceBuffer* CoalesceRecords;    // NumCoalesce of them
  NDIS_HANDLE CoalesceBufferPool;
  CoalesceBuffer* CoalesceFreeList;

  NPAGED_LOOKASIDE_LIST RfdLookaside;
  NDIS_HANDLE RxPacketPool;
  NDIS_HANDLE RxBufferPool;
  SharedBlock RxRingMemory;
  RxDescriptor* RxRingStart;          // 256-byte aligned within RxRingMemory
  ULONG RxRingStartPhysical;
  ULONG RxFreeDescriptors;
  ULONG RxNextDescriptor;
  ULONG TotalRfdCount;

  ULONG SharedAllocations[SharedKinds];
  ULONG SharedFrees[SharedKinds];
};

// Claims DMA and allocates the blocks, pools and lists in their fixed
// order; the first failure ends it with one out-of-resources entry in the
// system error log carrying the step's value. Passive level, once.
[[nodiscard]] NDIS_STATUS MpAllocateSharedResources(AdapterContext* Adapter);

// Lays out the beacon ring (not during a reset) and the three transmit
// rings with their Tcbs and header slices. At initialisation and by every
// reset.
void MpInitTransmitRings(AdapterContext* Adapter);

// Makes the Rfds: NumRfd attempts; more than kMinimumRfds succeed, fewer
// fail with NDIS_STATUS_RESOURCES and an error-log entry carrying the last
// failure's value.
[[nodiscard]] NDIS_STATUS MpAllocateReceiveBuffers(AdapterContext* Adapter);

// Gives the Rfd its receive packet and the NDIS buffer over its data.
// Returns 0 or the failure value (kFailPacket, kFailNdisBuffer).
[[nodiscard]] ULONG MpAttachRfdPacket(AdapterContext* Adapter, Rfd* Descriptor);
// Releases an Rfd with its buffer, packet and receive buffer.
void MpFreeRfd(AdapterContext* Adapter, Rfd* Descriptor);

// Shared memory with the diagnostic counters; false when none could be had.
[[nodiscard]] bool MpAllocateSharedBlock(AdapterContext* Adapter, ULONG Length, BOOLEAN Cached,
                                         SharedBlock* Block);
// Frees a block that was had (nothing for an empty one) and empties it.
void MpFreeSharedBlock(AdapterContext* Adapter, SharedBlock* Block);

// TRUE (counted as needing a copy) when any element is shorter than 5
// bytes, else FALSE (counted as direct).
BOOLEAN MpCheckScatterGatherList(AdapterContext* Adapter, PSCATTER_GATHER_LIST List);

// Copies the data of a chain of Rfds (through ChainNext) to Destination.
// Returns the bytes copied and stores them in *Capacity, or -1 (and leaves
// *Capacity) when the chain does not fit.
LONG MpCopyRfdChain(Rfd* First, PUCHAR Destination, ULONG* Capacity);
