// CRC-32, sliced by eight: eight bytes a step, each through its own table
// (table k advances a byte's contribution by k further zero bytes), so the
// eight lookups of a step are independent of each other; the bytes before
// and after the whole words go through the one-byte table.
#include "driver/mac/crypto_crc32.h"

#include "driver/mac/crypto_bytes.h"

namespace {

constexpr size_t kSlices = 8;
using SlicedCrc32Tables = std::array<Crc32Table, kSlices>;

// Table 0 is the one-byte table; entry n of table k is entry n of table
// k - 1 run through one more zero byte.
constexpr SlicedCrc32Tables BuildSlicedTables() {
  SlicedCrc32Tables tables{};
  tables[0] = kCrc32Table;
  for (size_t k = 1; k < kSlices; ++k)
    for (size_t n = 0; n < 256; ++n)
      tables[k][n] = (tables[k - 1][n] >> 8) ^ kCrc32Table[tables[k - 1][n] & 0xFF];
  return tables;
}

constexpr SlicedCrc32Tables kSliced = BuildSlicedTables();

inline uint32_t UpdateByte(uint32_t state, uint8_t byte) {
  return kCrc32Table[(state ^ byte) & 0xFF] ^ (state >> 8);
}

}  // namespace

uint32_t SecCrc32Update(uint32_t state, const uint8_t* data, size_t length) {
  for (; length >= kSlices; data += kSlices, length -= kSlices) {
    const uint32_t low = SecLoadLe32(data) ^ state;
    const uint32_t high = SecLoadLe32(data + 4);
    state = kSliced[7][low & 0xFF] ^ kSliced[6][(low >> 8) & 0xFF] ^
            kSliced[5][(low >> 16) & 0xFF] ^ kSliced[4][low >> 24] ^
            kSliced[3][high & 0xFF] ^ kSliced[2][(high >> 8) & 0xFF] ^
            kSliced[1][(high >> 16) & 0xFF] ^ kSliced[0][high >> 24];
  }
  for (size_t i = 0; i < length; ++i) state = UpdateByte(state, data[i]);
  return state;
}

uint32_t SecCrc32(const uint8_t* data, size_t length) {
  return ~SecCrc32Update(kCrc32Initial, data, length);
}
