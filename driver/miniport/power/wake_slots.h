// The chip's five wake-pattern slots on register page 1: each slot's byte
// mask (two 32-bit words for slots 0 and 1, four for slots 2 to 4) and its
// CRC, two slots' CRCs to one 32-bit register; and the slots as the driver
// keeps them (wake_state.h).
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

inline constexpr UCHAR kWakeSlotCount = 5;
// A slot's CRC when it matches nothing.
inline constexpr USHORT kWakeCrcCleared = 0xFFFF;

// Page 1 registers, by offset from the adapter's I/O base.
inline constexpr ULONG RegWakeMaskShort = 0x84;  // slots 0-1: 0x84 + 8 * s
inline constexpr ULONG RegWakeMaskLong = 0x94;   // slots 2-4: 0x94 + 16 * (s - 2)
inline constexpr ULONG RegWakeCrc = 0xC4;        // slots 0+1, 2+3 at 0xC8, 4 at 0xCC

// Writes the driver's slot `Slot` (0-4) to the chip: its mask words and
// its CRC, with the partner slot's CRC (as the driver keeps it) in the
// other half of the register.
void MpWriteWakeSlot(AdapterContext* Adapter, UCHAR Slot);
// Turns slot `Slot` (0-4) off in the chip: all mask words 0 and the slot's
// CRC 0xFFFF, its partner's CRC in the same register left as the chip
// holds it. The pattern the driver keeps for the slot is not touched.
void MpDisableWakeSlot(AdapterContext* Adapter, UCHAR Slot);
// The driver's slot emptied: size 0, mask 0, CRC 0xFFFF. The chip is not
// written.
void MpClearWakeSlot(AdapterContext* Adapter, UCHAR Slot);
// Both writes mask the interrupt while page 1 is selected and put the mask
// back as they found it afterwards (a caller with interrupts masked keeps
// them masked).
