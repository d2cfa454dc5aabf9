// The driver's diagnostics the library saves and touches: the event log
// written to a file in masked form, and single EEPROM bytes of the chip
// family's USB device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamsolib {

// The one-byte constant every saved log's bytes are masked with (beside
// the low byte of their position); a reader of saved logs uses it too.
inline constexpr uint8_t kEventLogMask = 0x5A;
inline constexpr size_t kEventLogQueryBytes = 20000;

// Byte i of the record bytes, masked or unmasked (the same operation).
inline uint8_t MaskEventLogByte(uint8_t byte, size_t i) {
  return static_cast<uint8_t>(byte ^ static_cast<uint8_t>(i & 0xFF) ^ kEventLogMask);
}

// The file (replaced) holds the reply's three header words and its record
// bytes masked; a file that cannot be created is not written.
void ZX_SaveLog(const char* fileName);
// What ZX_SaveLog writes for the driver's reply to the event-log query
// (`length` bytes, the query's buffer): the three header words with the
// record-byte count cut to the bytes the reply holds behind them, then
// that many record bytes masked. Empty for a reply shorter than the header.
std::vector<uint8_t> EventLogFileBytes(const uint8_t* reply, size_t length);
// Only for the chip family's USB device: 1 when the driver reports the
// operation done, else 0 (a read then stores 0).
int ZX_ReadEepromByte(uint32_t address, uint8_t* value);
int ZX_WriteEepromByte(uint32_t address, uint8_t value);

}  // namespace tamsolib
