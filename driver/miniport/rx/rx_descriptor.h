// The chip's 16-byte receive descriptor, the 2,400-byte receive buffer it
// points at, and the values by which a descriptor is handed to the chip.
#pragma once

#include <cstddef>

#include "platform/kernel/ndis/ndis_types.h"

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

// Word 0 after the chip has filled the descriptor.
inline constexpr ULONG kRxStatusLengthMask = 0x00000FFF;  // received length with the FCS
inline constexpr ULONG kRxStatusIcvError = 1u << 12;
inline constexpr ULONG kRxStatusCrcError = 1u << 13;
inline constexpr ULONG kRxStatusAddressMatchShift = 16;  // bits 16-18
inline constexpr ULONG kRxStatusOverflow = 1u << 26;
inline constexpr ULONG kRxStatusRxError = 1u << 27;
inline constexpr ULONG kRxStatusLastSegment = 1u << 28;
inline constexpr ULONG kRxStatusFirstSegment = 1u << 29;
inline constexpr ULONG kRxStatusEndOfRing = 1u << 30;
inline constexpr ULONG kRxStatusOwn = 1u << 31;

// Word 4, the per-frame signal data: byte 0 the signal-quality byte,
// byte 1 the RSSI/LNA byte, byte 2 the AGC byte, byte 3 the rate code in
// its high nibble (0-3 the CCK rates 1, 2, 5.5 and 11 Mb/s, 4-11 the OFDM
// rates 6 to 54 Mb/s).
inline constexpr unsigned kRxSignalQualityShift = 0;
inline constexpr unsigned kRxSignalRssiShift = 8;
inline constexpr unsigned kRxSignalAgcShift = 16;
inline constexpr unsigned kRxSignalRateShift = 28;

// Words 8 and 12 after the fill: the chip's TSF when it received the
// frame, its high and its low 32 bits.
inline ULONGLONG MpReceiveTsf(const RxDescriptor& Filled) {
  return (static_cast<ULONGLONG>(Filled.BufferAddress) << 32) | Filled.FrameData;
}
