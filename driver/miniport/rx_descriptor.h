// The chip's 16-byte receive descriptor, the 2,400-byte receive buffer it
// points at, and the values by which a descriptor is handed to the chip.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis_types.h"

// Chip format, little-endian; one contiguous block of NumRxDesc.
struct RxDescriptor {
  ULONG Status;         // size / received length, flags, OWN (bit 31)
  ULONG Signal;         // per-frame signal data
  ULONG BufferAddress;  // physical address of the buffer (overwritten on fill)
  ULONG FrameData;
};
static_assert(sizeof(RxDescriptor) == 16);
static_assert(offsetof(RxDescriptor, Status) == 0);
static_assert(offsetof(RxDescriptor, Signal) == 4);
static_assert(offsetof(RxDescriptor, BufferAddress) == 8);
static_assert(offsetof(RxDescriptor, FrameData) == 12);

inline constexpr ULONG kRxBufferBytes = 2400;
// Hand-over of a descriptor to the chip: the low half keeps bits 12-15 and
// carries the buffer size; then the high half is OWN with the segment bits,
// plus end of ring on the last descriptor.
inline constexpr USHORT kRxKeptLowBits = 0xF000;
inline constexpr USHORT kRxBufferSizeField = 0x0960;
static_assert(kRxBufferSizeField == kRxBufferBytes);
inline constexpr USHORT kRxOwnHalf = 0xB000;
inline constexpr USHORT kRxOwnHalfEndOfRing = 0xF000;

// The header size receive packets announce (802.3).
inline constexpr UINT kRxPacketHeaderSize = 14;

// Rfd flags besides those of the return path: held by the driver (on the
// free list or attached to the ring).
inline constexpr ULONG kRfdHeldByDriver = 0x4;
