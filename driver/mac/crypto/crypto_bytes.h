// Byte helpers shared by the link-layer ciphers: little- and big-endian
// loads and stores of 16- and 32-bit words, 16- and 32-bit rotations, and a
// comparison of MIC and ICV bytes whose time does not depend on where the
// first difference lies.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t SecLoadLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

constexpr uint32_t SecLoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint32_t SecLoadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

constexpr void SecStoreLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr void SecStoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

constexpr void SecStoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

constexpr uint16_t SecRotl16(uint16_t v, unsigned n) {
  return static_cast<uint16_t>(v << n | v >> (16 - n));
}

constexpr uint16_t SecRotr16(uint16_t v, unsigned n) {
  return static_cast<uint16_t>(v >> n | v << (16 - n));
}

constexpr uint32_t SecRotl32(uint32_t v, unsigned n) {
  return v << n | v >> (32 - n);
}

constexpr uint32_t SecRotr32(uint32_t v, unsigned n) {
  return v >> n | v << (32 - n);
}

// True when the two byte runs are equal; every byte is looked at, so the
// time taken tells a forger nothing about how many leading bytes matched.
inline bool SecBytesEqualConstantTime(const uint8_t* a, const uint8_t* b, size_t length) {
  uint8_t difference = 0;
  for (size_t i = 0; i < length; ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}
