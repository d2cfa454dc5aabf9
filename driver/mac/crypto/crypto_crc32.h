// CRC-32 of IEEE 802.3 (reflected, polynomial 0x04C11DB7, initial value
// 0xFFFFFFFF, result complemented): the WEP ICV. The 256-entry table is
// computed by SecBuildCrc32Table while the driver is compiled, so it exists
// before any code runs and no processor can see it half built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

using Crc32Table = std::array<uint32_t, 256>;

inline constexpr uint32_t kCrc32Polynomial = 0x04C11DB7;
inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFF;

namespace crc32_detail {
constexpr uint32_t Reflect(uint32_t value, unsigned bits) {
  uint32_t reflected = 0;
  for (unsigned i = 0; i < bits; ++i)
    if (value & (1u << i)) reflected |= 1u << (bits - 1 - i);
  return reflected;
}
}  // namespace crc32_detail

// Each entry: the index byte reflected, eight MSB-first shift-and-XOR steps
// with the polynomial, the 32-bit result reflected.
constexpr Crc32Table SecBuildCrc32Table() {
  Crc32Table table{};
  for (uint32_t index = 0; index < 256; ++index) {
    uint32_t value = crc32_detail::Reflect(index, 8) << 24;
    for (int step = 0; step < 8; ++step)
      value = (value & 0x80000000u) ? (value << 1) ^ kCrc32Polynomial : value << 1;
    table[index] = crc32_detail::Reflect(value, 32);
  }
  return table;
}

inline constexpr Crc32Table kCrc32Table = SecBuildCrc32Table();

// Continues a CRC over more bytes: `state` is kCrc32Initial for the first
// bytes, and the value returned is the state before the final complement.
uint32_t SecCrc32Update(uint32_t state, const uint8_t* data, size_t length);

// The CRC-32 of `length` bytes at `data`.
uint32_t SecCrc32(const uint8_t* data, size_t length);
