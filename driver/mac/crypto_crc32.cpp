// CRC-32, table-driven, one byte at a time.
#include "driver/mac/crypto_crc32.h"

uint32_t SecCrc32Update(uint32_t state, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) state = kCrc32Table[(state ^ data[i]) & 0xFF] ^ (state >> 8);
  return state;
}

uint32_t SecCrc32(const uint8_t* data, size_t length) {
  return ~SecCrc32Update(kCrc32Initial, data, length);
}
