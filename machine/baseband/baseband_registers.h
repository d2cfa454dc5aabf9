// The baseband's register map: the layout of the access word at I/O 0x7C
// and the numbers of the OFDM and CCK registers whose use is known. Each
// block holds 128 byte registers (a 7-bit register number); those not named
// here are plain storage.
#pragma once

#include <cstdint>

namespace machine {

enum class BasebandBlock : uint8_t { kOfdm = 0, kCck = 1 };

namespace baseband {

constexpr unsigned kRegistersPerBlock = 128;

// Access word (I/O 0x7C, 32 bits; I/O 0x7E is its byte 2).
constexpr uint32_t kAccessRegisterMask = 0x7F;      // byte 0, bits 0-6
constexpr uint32_t kAccessWriteStrobe = 0x80;       // byte 0, bit 7
constexpr unsigned kAccessDataShift = 8;            // byte 1: data to write
constexpr unsigned kAccessReadBackShift = 16;       // byte 2: the selected register
constexpr uint32_t kAccessBlockSelect = 1u << 24;   // 0 OFDM, 1 CCK
constexpr unsigned kDataPortOffset = 2;             // I/O 0x7E within the word

// OFDM block.
constexpr uint8_t kOfdmTuning = 0x01;         // bits 0-3: diagnostic tuning value
constexpr uint8_t kOfdmTxPowerLegacy = 0x03;  // TX power of the oldest RF chips
constexpr uint8_t kOfdmTxFilter1 = 0x05;      // TX power filter
constexpr uint8_t kOfdmTxFilter2 = 0x07;
constexpr uint8_t kOfdmAgcIndex = 0x0A;       // gain table index (bit 7 stores)
constexpr uint8_t kOfdmAgcData = 0x0B;        // gain table data
constexpr uint8_t kOfdmCarrierSense = 0x13;   // carrier-sense threshold
constexpr uint8_t kOfdmAntenna = 0x26;
constexpr uint8_t kOfdmCckSignal = 0x31;      // signed CCK signal measure; read clears
constexpr uint8_t kOfdmAgcIndex2 = 0x4A;      // second gain table index (bit 7 stores)
constexpr uint8_t kOfdmAgcData2 = 0x4B;       // second gain table data

// Index register bit that stores the data register into the gain table.
constexpr uint8_t kAgcStore = 0x80;
constexpr unsigned kAgcEntries = 128;

// CCK block.
constexpr uint8_t kCckAntennaFilter = 0x10;   // bit 3 channel-14 filter, bit 6 antenna
constexpr uint8_t kCckCsLevel = 0x41;         // carrier-sense level
constexpr uint8_t kCckTxFilter = 0x44;        // 8 registers, 0x44-0x4B
constexpr unsigned kCckTxFilterLength = 8;
constexpr uint8_t kCckRadarIndicator = 0x4F;
constexpr uint8_t kCckRadarControl = 0x50;
constexpr uint8_t kCckRadarEnable = 0x51;     // bit 7 set while the detector samples
constexpr uint8_t kCckRadarSetup = 0x52;

// Every register, of both blocks, after reset.
constexpr uint8_t kResetValue = 0x00;

}  // namespace baseband
}  // namespace machine
