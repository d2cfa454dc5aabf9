// The AES tables (FIPS-197): S-box, inverse S-box, the four encryption and
// four decryption round tables and the round constants, built from the
// logarithm and antilogarithm tables of GF(2^8) with the reduction constant
// 0x1B. They are computed while the driver is compiled, so no processor can
// find them half built when two keys are expanded at once. The TKIP S-box
// derives from the same S-box.
#pragma once

#include <cstdint>

inline constexpr uint8_t kGf256Reduction = 0x1B;
inline constexpr uint8_t kAesAffineConstant = 0x63;
inline constexpr int kAesRoundConstants = 10;

struct AesTables {
  uint8_t Sbox[256];
  uint8_t InverseSbox[256];
  uint32_t Encrypt[4][256];  // the column of MixColumns(SubBytes) per input byte position
  uint32_t Decrypt[4][256];  // the column of InvMixColumns(InvSubBytes) per position
  uint32_t RoundConstant[kAesRoundConstants];  // in the top byte of the word
};

namespace aes_detail {

constexpr uint8_t Xtime(uint8_t a) {
  return static_cast<uint8_t>(a << 1 ^ ((a & 0x80) ? kGf256Reduction : 0));
}

struct LogTables {
  uint8_t Log[256];
  uint8_t Antilog[256];
};

// Powers of the generator 3 (x + 1) and their logarithms.
constexpr LogTables BuildLogTables() {
  LogTables t{};
  uint8_t value = 1;
  for (int i = 0; i < 255; ++i) {
    t.Antilog[i] = value;
    t.Log[value] = static_cast<uint8_t>(i);
    value = static_cast<uint8_t>(value ^ Xtime(value));
  }
  t.Antilog[255] = t.Antilog[0];
  return t;
}

constexpr uint8_t Multiply(const LogTables& t, uint8_t a, uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return t.Antilog[(t.Log[a] + t.Log[b]) % 255];
}

constexpr uint8_t Rotl8(uint8_t v, int n) {
  return static_cast<uint8_t>(v << n | v >> (8 - n));
}

constexpr uint32_t Column(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return static_cast<uint32_t>(b0) << 24 | static_cast<uint32_t>(b1) << 16 |
         static_cast<uint32_t>(b2) << 8 | b3;
}

constexpr uint32_t Rotr32(uint32_t v, int n) {
  return n == 0 ? v : v >> n | v << (32 - n);
}

}  // namespace aes_detail

constexpr AesTables SecAesBuildTables() {
  using namespace aes_detail;
  const LogTables logs = BuildLogTables();
  AesTables t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t inverse = x == 0 ? 0 : logs.Antilog[(255 - logs.Log[x]) % 255];
    const uint8_t s = static_cast<uint8_t>(inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^
                                           Rotl8(inverse, 3) ^ Rotl8(inverse, 4) ^
                                           kAesAffineConstant);
    t.Sbox[x] = s;
    t.InverseSbox[s] = static_cast<uint8_t>(x);
  }
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = t.Sbox[x];
    const uint8_t is = t.InverseSbox[x];
    const uint32_t encrypt = Column(Multiply(logs, s, 2), s, s, Multiply(logs, s, 3));
    const uint32_t decrypt = Column(Multiply(logs, is, 14), Multiply(logs, is, 9),
                                    Multiply(logs, is, 13), Multiply(logs, is, 11));
    for (int position = 0; position < 4; ++position) {
      t.Encrypt[position][x] = Rotr32(encrypt, 8 * position);
      t.Decrypt[position][x] = Rotr32(decrypt, 8 * position);
    }
  }
  uint8_t rc = 1;
  for (int i = 0; i < kAesRoundConstants; ++i) {
    t.RoundConstant[i] = static_cast<uint32_t>(rc) << 24;
    rc = Xtime(rc);
  }
  return t;
}

inline constexpr AesTables kAesTables = SecAesBuildTables();

static_assert(kAesTables.Sbox[0x00] == 0x63 && kAesTables.Sbox[0x53] == 0xED,
              "FIPS-197 S-box (5.1.1)");
