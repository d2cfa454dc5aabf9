// The chip's write-protected configuration registers: their bits, the
// read-modify-write of one of them inside the configuration write window
// of RegEepromCommand, and the register page select (bit 0 of 0x5E).
#pragma once

#include "driver/hal/radio_registers.h"  // RegPageSelect, RegConfig59
#include "platform/kernel/ndis/ndis_types.h"

struct AdapterContext;

// Configuration registers, by offset from the adapter's I/O base.
inline constexpr ULONG RegConfigD8 = 0xD8;           // 8 bits
inline constexpr ULONG RegConfig5E = RegPageSelect;  // 8 bits

// RegConfigD8 bit 2: wake-up (magic packet or pattern) enable.
inline constexpr UCHAR kConfigD8WakeEnable = 0x04;
// RegConfig59 bit 5: magic-packet wake.
inline constexpr UCHAR kConfig59MagicPacketWake = 0x20;
// RegConfig5E bit 0: register page 1 selected; bit 1: wake on frames to
// the station's own address.
inline constexpr UCHAR kConfig5EPage1 = 0x01;
inline constexpr UCHAR kConfig5EUnicastWake = 0x02;

// Opens the configuration write window (0xC0 to RegEepromCommand), ORs
// `Bits` into (or clears them from) the 8-bit register at `Offset`, and
// closes the window (0). Touches registers only; any level.
void MpSetConfigBits(AdapterContext* Adapter, ULONG Offset, UCHAR Bits);
void MpClearConfigBits(AdapterContext* Adapter, ULONG Offset, UCHAR Bits);
// Page 1 sets bit 0 of RegConfig5E; any other page clears it.
void MpSelectRegisterPage(AdapterContext* Adapter, UCHAR Page);
