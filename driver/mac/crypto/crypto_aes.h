// AES (FIPS-197) with 128-, 192- and 256-bit keys: the encryption key
// schedule and the decryption schedule of the equivalent inverse cipher
// (InvMixColumns applied to the inner round keys), and single-block
// encryption and decryption, on the processor's AES instructions when it
// has them and over table lookups otherwise (crypto_aes_engines.h). CCMP,
// the CKIP keystream and the OCB set-up all use this one implementation.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kAesBlockSize = 16;
inline constexpr int kAesMaxRounds = 14;
inline constexpr int kAesMaxScheduleWords = 4 * (kAesMaxRounds + 1);

// One expanded key: both schedules (60 words each, the 240 bytes an AES-256
// key needs) and the number of rounds (10, 12 or 14; 0 while unset).
struct AesContext {
  uint32_t EncryptionKeys[kAesMaxScheduleWords];
  uint32_t DecryptionKeys[kAesMaxScheduleWords];
  uint32_t Rounds;
};
static_assert(sizeof(AesContext) == 484);
static_assert(offsetof(AesContext, DecryptionKeys) == 240 && offsetof(AesContext, Rounds) == 480);

// Expands a key of 128, 192 or 256 bits into `context`. Refuses (false,
// context untouched) any other length.
[[nodiscard]] bool SecAesExpandKey(const uint8_t* key, unsigned keyBits, AesContext* context);

// Encrypts one 16-byte block; `out` may equal `in`.
void SecAesEncryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context);

// Decrypts one 16-byte block; `out` may equal `in`.
void SecAesDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context);
