// CRC-32, sliced by sixteen: sixteen bytes a step, each through its own
// table (table k advances a byte's contribution by k further zero bytes),
// so the sixteen lookups of a step are independent of each other; a tail
// of eight or more bytes takes one step of eight, the last bytes go
// through the one-byte table. Runs of 32 bytes or more go to the
// carry-less multiply where the processor has it.
#include "driver/mac/crypto/crypto_crc32.h"

#include "driver/mac/crypto/crypto_bytes.h"
#include "driver/mac/crypto/crypto_crc32_engines.h"

namespace {

constexpr size_t kSlices = 16;
constexpr size_t kHalfSlices = 8;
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

// Four little-endian words through tables base + 3 down to base: the
// contribution of those four bytes, `base` bytes from the end of a step.
inline uint32_t Word(uint32_t w, size_t base) {
  return kSliced[base + 3][w & 0xFF] ^ kSliced[base + 2][(w >> 8) & 0xFF] ^
         kSliced[base + 1][(w >> 16) & 0xFF] ^ kSliced[base][w >> 24];
}

}  // namespace

uint32_t SecCrc32Update(uint32_t state, const uint8_t* data, size_t length) {
  if (length >= kCrc32ClmulMinimum && SecClmulAvailable()) return SecCrc32UpdateClmul(state, data, length);
  return SecCrc32UpdatePortable(state, data, length);
}

uint32_t SecCrc32UpdatePortable(uint32_t state, const uint8_t* data, size_t length) {
  for (; length >= kSlices; data += kSlices, length -= kSlices) {
    state = Word(SecLoadLe32(data) ^ state, 12) ^ Word(SecLoadLe32(data + 4), 8) ^
            Word(SecLoadLe32(data + 8), 4) ^ Word(SecLoadLe32(data + 12), 0);
  }
  if (length >= kHalfSlices) {
    state = Word(SecLoadLe32(data) ^ state, 4) ^ Word(SecLoadLe32(data + 4), 0);
    data += kHalfSlices;
    length -= kHalfSlices;
  }
  for (size_t i = 0; i < length; ++i) state = UpdateByte(state, data[i]);
  return state;
}

uint32_t SecCrc32(const uint8_t* data, size_t length) {
  return ~SecCrc32Update(kCrc32Initial, data, length);
}
