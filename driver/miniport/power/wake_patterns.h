// The wake-up patterns NDIS adds and removes: each is kept in one of the
// chip's five slots as the CRC of the pattern bytes it selects and the
// chip's byte mask for them. The chip's mask starts at the frame body of
// an 802.11 data frame, so pattern bytes 0-11 (the two Ethernet addresses)
// are out of its reach: a pattern that asks for the destination address
// alone, and names the station's own, becomes the chip's wake on frames to
// the station's address; one that asks for any byte of the source address
// is refused.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;
struct WakePatternSlot;

// The chip's CRC: register 0xFFFF, each byte least significant bit first,
// feedback = register bit 15 XOR the data bit, the register shifted left
// and XORed with 0x1021 (bit 0 set) on feedback; the complement of the
// register's low 16 bits.
USHORT MpWakeCrc16(const UCHAR* Bytes, ULONG Length);

// Builds `Slot` (its size, pattern bytes, CRC and chip mask) from the
// pattern record `Pattern` for slot number `SlotNumber`. The record's
// mask bits beyond its MaskSize bytes count as clear. Only the pattern
// bytes the slot's chip mask reaches are covered (69 for slots 0 and 1,
// 127 for slots 2 to 4). NDIS_STATUS_FAILURE, with the slot untouched,
// when the pattern is shorter than 12 bytes.
NDIS_STATUS MpBuildWakeSlot(WakePatternSlot* Slot, const UCHAR* Pattern, UCHAR SlotNumber);

// Clears the wake-up enable, every slot (the driver's and the chip's), the
// own-address and the magic-packet wake. Called by initialisation.
void MpClearWakePatterns(AdapterContext* Adapter);
