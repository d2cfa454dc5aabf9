// The key set-up of AES-OCB (cipher code 3): both AES-128 schedules,
// L = AES(key, zero block), the 32 values L * x^i (doubling in GF(2^128):
// shift left one bit, XOR 0x87 into the last byte when the top bit was set),
// L * x^-1 (halving: shift right one bit; when the low bit was set, set the
// top bit and XOR 0x43 into the last byte) and the tag length. No frame is
// protected with OCB; the cipher-state update keeps the context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/mac/crypto/crypto_aes.h"

inline constexpr size_t kOcbKeyLength = 16;
inline constexpr size_t kOcbOffsetTableSize = 32;
inline constexpr uint32_t kOcbMaxTagLength = 16;
inline constexpr uint8_t kGf128DoublingConstant = 0x87;
inline constexpr uint8_t kGf128HalvingConstant = 0x43;

// The default of the setting that supplies the set-up key (no frame uses it).
inline constexpr uint8_t kOcbDefaultSetupKey[kOcbKeyLength] = {};

struct OcbContext {
  AesContext Aes;
  uint8_t L[kOcbOffsetTableSize][kAesBlockSize];  // L * x^i; L[0] = AES(key, 0)
  uint8_t LInverse[kAesBlockSize];                // L * x^-1
  uint32_t TagLength;
};
static_assert(offsetof(OcbContext, L) == sizeof(AesContext));
static_assert(offsetof(OcbContext, LInverse) == sizeof(AesContext) + 512);
static_assert(offsetof(OcbContext, TagLength) == sizeof(AesContext) + 528);
static_assert(sizeof(OcbContext) == sizeof(AesContext) + 532);

// Doubling and halving of a 16-byte value in GF(2^128), in place.
void SecGf128Double(uint8_t* block);
void SecGf128Halve(uint8_t* block);

// Fills `context` for the 16-byte `key` and returns it. The caller supplies
// the context (the set-up allocates nothing); returns nullptr without one or
// for a tag length of 0 or more than 16 bytes.
[[nodiscard]] OcbContext* SecOcbInitKey(const uint8_t* key, uint32_t tagLength,
                                        OcbContext* context);
