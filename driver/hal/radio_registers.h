// The MAC chip's I/O registers the radio layer programs (offsets from the
// adapter's I/O base), their bits, and the baseband access-word layout.
#pragma once

#include "driver/miniport/init/eeprom.h"              // RegEepromCommand, RegRxConfig
#include "driver/miniport/init/eeprom_board_data.h"   // RegConfig59
#include "platform/kernel/ndis/ndis_types.h"

inline constexpr ULONG RegBasicRates = 0x2C;       // 16 bits
inline constexpr ULONG RegEifs = 0x35;             // 8 bits
inline constexpr ULONG RegBeaconInterval = 0x70;   // 16 bits, time units
inline constexpr ULONG RegCcaCounter = 0x7A;       // 16 bits: 15-bit count, 0 then 0x8000 restarts
inline constexpr ULONG RegBusDelay = 0x51;         // read only as one delay unit
inline constexpr ULONG RegAnalogParam1 = 0x54;     // 32 bits
inline constexpr ULONG RegPowerSaveConfig = 0x5A;  // 8 bits
inline constexpr ULONG RegInterfaceByte = 0x5B;    // 8 bits
inline constexpr ULONG RegPageSelect = 0x5E;       // 8 bits: 1 selects page 1
inline constexpr ULONG RegAnalogParam2 = 0x60;     // 32 bits
inline constexpr ULONG RegPhyAccess = 0x7C;        // 32 bits
inline constexpr ULONG RegPhyData = 0x7E;          // 8 bits
inline constexpr ULONG RegRfPinsOutput = 0x80;     // 16 bits; 32 for the shifter word
inline constexpr ULONG RegRfPinsEnable = 0x82;     // 16 bits
inline constexpr ULONG RegRfPinsSelect = 0x84;     // 16 bits
inline constexpr ULONG RegRfPinsInput = 0x86;      // 16 bits
inline constexpr ULONG RegBandConfig = 0x88;       // 32 bits
inline constexpr ULONG RegAnalogConfig = 0x8C;     // 32 bits
inline constexpr ULONG RegGpioEnable = 0x91;       // written as 16 bits
inline constexpr ULONG RegFrontEnd = 0x94;         // 32 bits
inline constexpr ULONG RegTuning99 = 0x99;         // 8 bits
inline constexpr ULONG RegTxGainCck = 0x9D;        // 8 bits
inline constexpr ULONG RegTxGainOfdm = 0x9E;       // 8 bits
inline constexpr ULONG RegTxAntenna = 0x9F;        // 8 bits
inline constexpr ULONG RegTiming = 0xB4;           // 8 bits
inline constexpr ULONG RegSlotLength = 0xB5;       // 8 bits, follows the slot time
inline constexpr ULONG RegSlotTime = 0xB6;         // 8 bits, microseconds
inline constexpr ULONG RegCwValues = 0xBD;         // 8 bits: CWmax exponent << 4 | CWmin exponent
inline constexpr ULONG RegFalseAlarmCounter = 0xD0;  // 32 bits: OFDM high, CCK low; read clears
inline constexpr ULONG RegThermalMeter = 0xDF;     // 8 bits
inline constexpr ULONG RegPage1Control = 0xFE;     // page 1, 8 bits
inline constexpr ULONG RegPage1Evm = 0xFF;         // page 1, 8 bits: EVM code in the high nibble

// Configuration write disable mask (RegEepromCommand bits 6-7; the enable
// is kEepromModeConfigWrite) and the analog
// parameter write enable (0x59 bit 6).
inline constexpr UCHAR kConfigWriteDisableMask = 0x3F;
inline constexpr UCHAR kConfig59AnalogWrite = 0x40;
inline constexpr UCHAR kConfig59RadioSetup = 0x44;

// RegPowerSaveConfig bits.
inline constexpr UCHAR kPowerSaveThreeWireMask = 0x03;
inline constexpr UCHAR kPowerSavePsBit = 0x20;
inline constexpr UCHAR kPowerSaveRfStandby = 0x40;
inline constexpr UCHAR kPowerSaveRfDown = 0xC0;

// RF pin bits (output, enable and select registers; input bit 1).
inline constexpr USHORT kRfPinData = 0x01;
inline constexpr USHORT kRfPinClock = 0x02;
inline constexpr USHORT kRfPinLatch = 0x04;
inline constexpr USHORT kRfPinTurnaround = 0x08;
inline constexpr USHORT kRfPinsSerial = kRfPinData | kRfPinClock | kRfPinLatch;  // 7
inline constexpr USHORT kRfPinsAll = kRfPinsSerial | kRfPinTurnaround;          // 0xF
inline constexpr USHORT kRfPinInputData = 0x02;
inline constexpr USHORT kRfSelectMaskBit = 0x400;

// Baseband access word: bits 0-6 register, bit 7 write strobe, bits 8-15
// data, byte 2 read-back data, bit 24 block (0 OFDM, 1 CCK).
inline constexpr ULONG kBbRegisterMask = 0x7F;
inline constexpr ULONG kBbWriteStrobe = 0x80;
inline constexpr unsigned kBbDataShift = 8;
inline constexpr unsigned kBbReadBackShift = 16;
inline constexpr unsigned kBbBlockShift = 24;
inline constexpr ULONG kBbBlockCck = 0x01000000;

// An OFDM or CCK write word: data << 8 | register | strobe (+ CCK block).
constexpr ULONG OfdmWrite(UCHAR reg, UCHAR value) {
  return (ULONG{value} << kBbDataShift) | reg | kBbWriteStrobe;
}
constexpr ULONG CckWrite(UCHAR reg, UCHAR value) { return OfdmWrite(reg, value) | kBbBlockCck; }
