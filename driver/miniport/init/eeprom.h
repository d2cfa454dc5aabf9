// The serial EEPROM reader: the EEPROM command register and its bits, the
// address width of the fitted part (93C46 or 93C56, told by a strap bit of
// the RX configuration register) and the bit-banged read of one 16-bit word.
#pragma once

#include "platform/kernel/ndis/ndis_types.h"

// I/O registers, by offset from the adapter's I/O base.
inline constexpr ULONG RegEepromCommand = 0x50;  // 8 bits
inline constexpr ULONG RegRxConfig = 0x44;       // 32 bits

// RegEepromCommand bits.
inline constexpr UCHAR kEepromDataOut = 0x01;     // from the EEPROM
inline constexpr UCHAR kEepromDataIn = 0x02;      // into the EEPROM
inline constexpr UCHAR kEepromClock = 0x04;
inline constexpr UCHAR kEepromChipSelect = 0x08;
inline constexpr UCHAR kEepromKeptBits = 0x30;    // left as they are by the access
inline constexpr UCHAR kEepromModeNormal = 0x00;
inline constexpr UCHAR kEepromModeHalt = 0x40;
inline constexpr UCHAR kEepromModeProgram = 0x80;     // the pins drive the EEPROM
inline constexpr UCHAR kEepromModeConfigWrite = 0xC0; // protected registers writable

// RegRxConfig bit 6: a 93C56 is fitted.
inline constexpr ULONG kRxConfigEeprom93C56 = 0x40;
inline constexpr UCHAR kEepromAddressBits93C46 = 6;
inline constexpr UCHAR kEepromAddressBits93C56 = 8;

// The read command: start bit 1 and opcode 10, three bits sent first.
inline constexpr ULONG kEepromReadCommand = 0x6;
inline constexpr UCHAR kEepromReadCommandBits = 3;
inline constexpr UCHAR kEepromWordBits = 16;
// Stall after every clock edge, microseconds.
inline constexpr UINT kEepromEdgeStallUs = 50;

// Address bits of the fitted part: 8 when RegRxConfig bit 6 is set, else 6.
UCHAR MpEepromAddressBits(ULONG_PTR IoBase);

// Reads word `Word` (taken modulo the part's address range) by bit-banging
// the part through RegEepromCommand. The register is left in programming
// mode with chip select off. No error is detected: a missing part reads as
// 0xFFFF.
USHORT MpEepromReadWord(ULONG_PTR IoBase, UCHAR AddressBits, USHORT Word);
