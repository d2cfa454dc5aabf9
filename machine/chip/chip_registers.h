// The adapter chip's I/O register map: offsets from the I/O base (the
// memory window decodes the same offsets) and the bits the chip model
// gives meaning to. Each register's width, reset value and rules are rows
// of the chip model's table (chip_model.cpp).
#pragma once

#include <cstdint>

namespace machine::chip {

// Station address, bytes 0-5; written as 32 bits at 0x00 and at 0x04 (the
// upper half of the second word reads 0).
constexpr uint32_t kRegMacAddress0 = 0x00;
constexpr uint32_t kRegMacAddress4 = 0x04;
// Multicast hash, 64 bits; 0x09 also serves the driver's I/O path test.
constexpr uint32_t kRegMulticastHash0 = 0x08;
constexpr uint32_t kRegMulticastHash4 = 0x0C;
constexpr uint32_t kRegTsf = 0x18;  // TSF, low 32 bits (us), read-only
constexpr uint32_t kRegTsfHigh = 0x1C;  // TSF, high 32 bits, read-only
// Transmit ring bases (32-bit physical).
constexpr uint32_t kRegTxLowRing = 0x20;
constexpr uint32_t kRegTxNormalRing = 0x24;
constexpr uint32_t kRegTxHighRing = 0x28;
constexpr uint32_t kRegBasicRates = 0x2C;  // 16 bits
// BSSID, bytes 0-1 at 0x2E (16 bits) and bytes 2-5 at 0x30 (32 bits).
constexpr uint32_t kRegBssid0 = 0x2E;
constexpr uint32_t kRegBssid2 = 0x30;
constexpr uint32_t kRegCommand = 0x37;
constexpr uint32_t kRegInterruptMask = 0x3C;    // 16 bits
constexpr uint32_t kRegInterruptStatus = 0x3E;  // 16 bits, write one to clear
constexpr uint32_t kRegTxConfig = 0x40;
constexpr uint32_t kRegRxConfig = 0x44;
constexpr uint32_t kRegTimerCompare = 0x48;
constexpr uint32_t kRegBeaconRing = 0x4C;
constexpr uint32_t kRegEepromCommand = 0x50;
constexpr uint32_t kRegMisc52 = 0x52;
constexpr uint32_t kRegMisc53 = 0x53;
constexpr uint32_t kRegNetworkType = 0x58;
// Beacon timing: the beacon interval and the ATIM window (16 bits, TU of
// 1,024 us), and the 16-bit register the driver writes beside them.
constexpr uint32_t kRegBeaconInterval = 0x70;
constexpr uint32_t kRegAtimWindow = 0x72;
constexpr uint32_t kRegBeaconTiming74 = 0x74;
constexpr uint32_t kRegConfig59 = 0x59;
constexpr uint32_t kRegConfig5E = 0x5E;
constexpr uint32_t kRegPowerSaveConfig = 0x5A;
// The baseband access word (32 bits); its byte 2 (0x7E) reads the data.
constexpr uint32_t kRegPhyAccess = 0x7C;
// Page 0: the RF serial-bus pins.
constexpr uint32_t kRegRfPinsOutput = 0x80;  // 16 bits
constexpr uint32_t kRegRfPinsEnable = 0x82;  // 16 bits
constexpr uint32_t kRegRfPinsSelect = 0x84;  // 16 bits
constexpr uint32_t kRegRfPinsInput = 0x86;   // 16 bits
constexpr uint32_t kRegGpioOutput = 0x90;
constexpr uint32_t kRegGpioEnable = 0x91;
constexpr uint32_t kRegGpioInput = 0x92;  // the pins' levels, read-only
// Radio registers: response rate, EIFS, the delay/LED-mode byte, the
// analog word, the interface byte, the band, analog and front-end words,
// the tuning byte, the TX AGC control, the timing, slot and CW bytes, the
// rate fallback, and on page 1 the TX control and the EVM/timing bytes.
constexpr uint32_t kRegResponseRate = 0x34;
constexpr uint32_t kRegEifs = 0x35;
constexpr uint32_t kRegBusDelay = 0x51;
constexpr uint32_t kRegAnalogParam1 = 0x54;
constexpr uint32_t kRegInterfaceByte = 0x5B;
constexpr uint32_t kRegBandConfig = 0x88;
constexpr uint32_t kRegAnalogConfig = 0x8C;
constexpr uint32_t kRegFrontEnd = 0x94;
constexpr uint32_t kRegTuning99 = 0x99;
constexpr uint32_t kRegTxAgcControl = 0x9C;
constexpr uint32_t kRegTiming = 0xB4;
constexpr uint32_t kRegSlotLength = 0xB5;
constexpr uint32_t kRegSlotTime = 0xB6;
constexpr uint32_t kRegCwValues = 0xBD;
constexpr uint32_t kRegRateFallback = 0xBE;
constexpr uint32_t kRegPage1TxControl = 0xFC;
constexpr uint32_t kRegPage1Control = 0xFE;
constexpr uint32_t kRegPage1Evm = 0xFF;
constexpr uint32_t kRegTxGainCck = 0x9D;
constexpr uint32_t kRegTxGainOfdm = 0x9E;
constexpr uint32_t kRegTxAntenna = 0x9F;
constexpr uint32_t kRegFalseAlarmCounter = 0xD0;
constexpr uint32_t kRegThermalMeter = 0xDF;
constexpr uint32_t kRegCcaCounter = 0x7A;
constexpr uint32_t kCcaCounterStart = 0x8000;  // written after 0: counting restarts
// Page 1: the wake-pattern slots. Slots 0-1 have 2 mask words at
// 0x84 + 8s, slots 2-4 have 4 mask words at 0x94 + 16(s - 2); the CRCs of
// the slots are 16-bit halves of the words at 0xC4, 0xC8, 0xCC.
constexpr uint32_t kRegWakeMaskShort = 0x84;
constexpr unsigned kWakeShortSlots = 2;
constexpr unsigned kWakeShortMaskWords = 2;
constexpr uint32_t kRegWakeMaskLong = 0x94;
constexpr unsigned kWakeLongSlots = 3;
constexpr unsigned kWakeLongMaskWords = 4;
constexpr uint32_t kRegWakeCrc = 0xC4;
constexpr unsigned kWakeCrcWords = 3;
// Key table command and data (machine/cipher/key_table.h); security configuration
// and the two CCMP set-up bytes.
constexpr uint32_t kRegKeyTableCommand = 0xA0;
constexpr uint32_t kRegKeyTableData = 0xA4;
constexpr uint32_t kRegSecurityConfig = 0xB0;
constexpr uint32_t kRegCcmpSetup1 = 0xB1;
constexpr uint32_t kRegCcmpSetup2 = 0xB2;
constexpr uint32_t kRegTxControl = 0xBC;  // bit 1: the retry limit from the descriptor
constexpr uint32_t kRegConfigD8 = 0xD8;
// TX poll: bit 4 the low ring, bit 5 the normal ring, bit 6 the high ring
// (machine/transmit/chip_transmitter.h).
constexpr uint32_t kRegTxPoll = 0xD9;
constexpr uint32_t kRegRxRing = 0xE4;
constexpr uint32_t kRegMiscEC = 0xEC;
constexpr uint32_t kRegMiscF4 = 0xF4;  // 16 bits

// Command register.
constexpr uint8_t kCommandSoftReset = 0x10;  // self-clearing
constexpr uint8_t kCommandRxEnable = 0x08;
constexpr uint8_t kCommandTxEnable = 0x04;

// Interrupt status bit 14: the TSF reached the timer compare value.
constexpr uint16_t kInterruptTimerCompare = 1u << 14;
// The beacon engine's status bits (machine/transmit/chip_beacon_engine.h): 10 the
// own beacon went out, 11 another station's beacon took the TBTT, 13 a
// beacon is due.
constexpr uint16_t kInterruptOwnBeaconSent = 1u << 10;
constexpr uint16_t kInterruptOtherBeacon = 1u << 11;
constexpr uint16_t kInterruptBeaconDue = 1u << 13;

// Network type register bits 2-3: the kind of network the chip runs.
constexpr uint8_t kNetworkKindMask = 0x0C;
constexpr uint8_t kNetworkKindIbss = 0x04;
constexpr uint8_t kNetworkKindInfrastructure = 0x08;
constexpr uint8_t kNetworkKindAccessPoint = 0x0C;

// EEPROM command register: the pins, and the mode in bits 6-7.
constexpr uint8_t kEepromDataOut = 1u << 0;  // from the EEPROM, read-only
constexpr uint8_t kEepromDataIn = 1u << 1;
constexpr uint8_t kEepromClock = 1u << 2;
constexpr uint8_t kEepromChipSelect = 1u << 3;
constexpr uint8_t kEepromModeMask = 0xC0;
constexpr uint8_t kEepromModeNormal = 0x00;
constexpr uint8_t kEepromModeHalt = 0x40;
constexpr uint8_t kEepromModeProgram = 0x80;       // the pins drive the EEPROM
constexpr uint8_t kEepromModeConfigWrite = 0xC0;   // protected registers writable

// RX configuration bit 6: a 93C56 (8 address bits) on the board, else a
// 93C46; a strap, read-only.
constexpr uint32_t kRxConfigEeprom93C56 = 1u << 6;
// TX configuration bits 25-27: the chip's revision code, read-only.
constexpr unsigned kTxConfigRevisionShift = 25;
constexpr uint32_t kTxConfigRevisionMask = 0x7u << kTxConfigRevisionShift;

// Configuration register 0x59 bits 2-3: the board straps, read-only
// (bit 3 set: board type 0; else bit 2 set: board type 1; else 2).
constexpr uint8_t kConfig59BoardStrap2 = 1u << 2;
constexpr uint8_t kConfig59BoardStrap3 = 1u << 3;
constexpr uint8_t kConfig59BoardStraps = kConfig59BoardStrap2 | kConfig59BoardStrap3;

// Configuration register 0x5E bit 0: register page 1 selected; bits 4
// and 5 the LEDs of boards that wire them there (clear: lit).
constexpr uint8_t kConfig5EPage1 = 1u << 0;
constexpr uint8_t kConfig5ELed0 = 1u << 4;
constexpr uint8_t kConfig5ELed1 = 1u << 5;

// General-purpose pins 0 and 1 (output and enable registers).
constexpr uint8_t kGpioPin0 = 1u << 0;
constexpr uint8_t kGpioPin1 = 1u << 1;

// Power-save configuration bits 6-7: the RF chip's standby and power-down
// lines.
constexpr uint8_t kPowerSaveRfStandby = 1u << 6;
constexpr uint8_t kPowerSaveRfPowerDown = 1u << 7;

// The revision code (TX configuration bits 25-27) of the chip whose 32-bit
// write of the RF pins output starts its hardware 3-wire shifter.
constexpr unsigned kRevisionCodeRfShifter = 2;

}  // namespace machine::chip
