// The transmit side's records: the chip's 32-byte transmit descriptor, the
// transmit control block (Tcb) the driver keeps per frame slot, and the
// bookkeeping of one transmit ring (TxQueue: its descriptor memory, its
// Tcbs and its indexes).
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_packet.h"
#include "platform/kernel/ndis/ndis_types.h"

struct CoalesceBuffer;

// Chip format, little-endian; rings are contiguous descriptors.
struct TxDescriptor {
  ULONG Control;          // length, flags, rates, OWN (bit 31)
  USHORT RtsDuration;     // NAV of the RTS or CTS-to-self, us
  USHORT PlcpLength;      // bits 0-14 LENGTH, bit 15 length extension
  ULONG BufferAddress;    // physical address of this segment
  ULONG BufferLength;     // bits 0-11
  ULONG NextDescriptor;   // physical address of the ring's next descriptor
  UCHAR CwExponents;      // bits 0-3 CWmin, 4-7 CWmax
  UCHAR RetryLimit;
  USHORT FallbackRate;    // bits 12-15
  ULONG Reserved[2];
};
static_assert(sizeof(TxDescriptor) == 32);
static_assert(offsetof(TxDescriptor, RtsDuration) == 4);
static_assert(offsetof(TxDescriptor, PlcpLength) == 6);
static_assert(offsetof(TxDescriptor, BufferAddress) == 8);
static_assert(offsetof(TxDescriptor, BufferLength) == 12);
static_assert(offsetof(TxDescriptor, NextDescriptor) == 16);
static_assert(offsetof(TxDescriptor, CwExponents) == 20);
static_assert(offsetof(TxDescriptor, RetryLimit) == 21);
static_assert(offsetof(TxDescriptor, FallbackRate) == 22);

// Word 0 bit 15 of a completed descriptor: the frame went out.
inline constexpr ULONG kTxDescriptorSucceeded = 0x00008000;

inline constexpr ULONG kTcbFragments = 16;
inline constexpr ULONG kTcbHeaderSlices = 8;
// Header slice sizes: low-ring Tcbs, normal- and high-ring Tcbs.
inline constexpr ULONG kLowHeaderSliceBytes = 46;
inline constexpr ULONG kHeaderSliceBytes = 32;
// Header-slice memory reserved per Tcb (eight of the larger slices).
inline constexpr ULONG kHeaderSliceBlockPerTcb = kTcbHeaderSlices * kLowHeaderSliceBytes;
static_assert(kHeaderSliceBlockPerTcb == 368);
// The TKIP MIC slice of a low-ring Tcb.
inline constexpr ULONG kMicSliceBytes = 8;

// Tcb flags.
inline constexpr ULONG kTcbPosted = 0x1;
inline constexpr ULONG kTcbCoalesced = 0x2;

// Destination kinds.
inline constexpr UCHAR kDestinationMulticast = 1;
inline constexpr UCHAR kDestinationBroadcast = 2;
inline constexpr UCHAR kDestinationDirected = 3;

struct TcbFragment {
  PUCHAR HeaderVirtual;
  USHORT HeaderLength;
  NDIS_PHYSICAL_ADDRESS HeaderPhysical;
  USHORT PayloadLength;
};

// A view of one header slice: {virtual address, length}.
struct TcbHeaderView {
  PUCHAR Virtual;
  USHORT Length;
};

struct Tcb {
  Tcb* Next;  // the ring's Tcbs form a circle
  TcbFragment Fragments[kTcbFragments];
  TcbHeaderView HeaderViews[kTcbHeaderSlices];
  USHORT FragmentCount;
  UCHAR DestinationKind;
  USHORT FirstDescriptor;
  USHORT DescriptorCount;
  ULONG Flags;
  PNDIS_PACKET Packet;
  CoalesceBuffer* Buffer;
  UINT PhysicalPageCount;
  UINT BufferCount;
  PNDIS_BUFFER FirstBuffer;
  UINT TotalLength;
  UCHAR HighQueue;    // ring of the Tcb: high 1,0; normal 0,1; low 0,0
  UCHAR NormalQueue;
  UCHAR EapolFrame;
  UCHAR FirstPacketMarker;
  UCHAR RateProbe;  // sent at the rate adaptation's probe rate
  UCHAR DestinationAddress[6];
  UCHAR PreparedFrame;
  UCHAR SkippedBytes;
  PUCHAR LlcHeader;
  USHORT LlcHeaderLength;
  UCHAR MicFailureReport;
  PUCHAR MicVirtual;
  NDIS_PHYSICAL_ADDRESS MicPhysical;
  USHORT MicLength;
  UINT Priority;
  USHORT HangChecks;  // hang checks that found the frame oldest on its ring
};

// Transmit rings.
enum TxQueueIndex : ULONG { TxQueueLow = 0, TxQueueNormal = 1, TxQueueHigh = 2, TxQueueCount = 3 };
inline constexpr ULONG kMaxTxDescriptors = 64;
inline constexpr ULONG kBeaconDescriptors = 2;
// Rings start on a 256-byte boundary; each block has room to move.
inline constexpr ULONG kRingAlignment = 256;
// The beacon ring's first descriptor's flag half-word.
inline constexpr USHORT kBeaconDescriptorFlags = 0x3000;

// One block of NDIS shared memory, kept with the arguments it is freed with.
struct SharedBlock {
  PVOID Virtual;
  NDIS_PHYSICAL_ADDRESS Physical;
  ULONG Length;
  BOOLEAN Cached;
};

// One transmit ring with its Tcbs (the beacon ring has none).
struct TxQueue {
  Tcb* Tcbs;
  ULONG TcbArrayBytes;
  ULONG NumTcbs;
  Tcb* NextToComplete;
  Tcb* NextToUse;
  LONG TcbsInUse;  // interlocked
  // Descriptors.
  SharedBlock Memory;
  TxDescriptor* Start;   // 256-byte aligned within Memory
  ULONG StartPhysical;
  ULONG DescriptorPhysical[kMaxTxDescriptors];
  ULONG NumDescriptors;
  ULONG FreeDescriptors;
  ULONG NextDescriptor;
};
