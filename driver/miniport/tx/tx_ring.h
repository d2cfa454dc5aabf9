// The transmit rings' small helpers: reserving descriptors, the ring index
// step, the kick of a queue and the driver's sequence counter.
#pragma once

#include "driver/miniport/tx/tx_control_block.h"
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr ULONG RegTxPoll = 0xD9;  // 8 bits: 0x10 << queue

// Word 0 bits of a transmit descriptor.
inline constexpr ULONG kTxOwn = 0x80000000;
inline constexpr ULONG kTxDataRing = 0x40000000;  // set with OWN on the data ring
inline constexpr ULONG kTxFirstSegment = 0x20000000;
inline constexpr ULONG kTxLastSegment = 0x10000000;
inline constexpr ULONG kTxProtect = 0x00800000;     // RTS (or CTS-to-self with bit 18) first
inline constexpr ULONG kTxCtsToSelf = 0x00040000;
inline constexpr ULONG kTxMoreFragments = 0x00020000;
inline constexpr ULONG kTxShortPreamble = 0x00010000;
inline constexpr ULONG kTxNoEncrypt = 0x00008000;
inline constexpr ULONG kTxLengthMask = 0x00000FFF;
inline constexpr ULONG kTxRateShift = 24;
inline constexpr ULONG kTxProtectRateShift = 19;

// TRUE and the next index advanced by N when more than N descriptors are
// free; otherwise FALSE and nothing changes (one always stays free).
BOOLEAN MpReserveTxDescriptors(AdapterContext* Adapter, TxQueueIndex Ring, ULONG N);
ULONG MpNextRingIndex(ULONG Index, ULONG Size);
// Queue 0 first switches the RF on (and waits 1 ms) when it is not on.
ULONG MpKickTxQueue(AdapterContext* Adapter, ULONG Queue);
USHORT MpNextSequenceNumber(AdapterContext* Adapter);
TxQueue* MpTxQueue(AdapterContext* Adapter, TxQueueIndex Ring);
