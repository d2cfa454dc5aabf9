// PBKDF2-HMAC-SHA1 over words; see pbkdf2_sha1.h.
#include "adapterlib/crypto/pbkdf2_sha1.h"

#include <cstring>

#include "adapterlib/crypto/hmac_sha1.h"
#include "adapterlib/crypto/secure_wipe.h"
#include "adapterlib/crypto/sha1_compress.h"

namespace tamsolib {
namespace {

// The bit length of the message of every iteration's two hashes: one
// 64-byte pad block and a 20-byte digest.
constexpr uint32_t kIterationBits = (kSha1BlockSize + kSha1DigestSize) * 8;

void LoadWords(uint32_t* words, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    words[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
               uint32_t(bytes[4 * i + 2]) << 8 | uint32_t(bytes[4 * i + 3]);
}

void StoreWords(uint8_t* bytes, const uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(words[i] >> (24 - 8 * b));
}

}  // namespace

Sha1Engine Sha1BestEngine() {
  return Sha1ShaNiAvailable() ? Sha1Engine::ShaNi : Sha1Engine::Portable;
}

void Pbkdf2Sha1Iterate(Sha1Engine engine, Pbkdf2Sha1Lanes* state, int lanes, int rounds) {
  if (engine == Sha1Engine::ShaNi && Sha1ShaNiAvailable()) {
    Pbkdf2Sha1IterateShaNi(state, lanes, rounds);
  } else {
    Pbkdf2Sha1IteratePortable(state, lanes, rounds);
  }
}

void Pbkdf2Sha1IteratePortable(Pbkdf2Sha1Lanes* state, int lanes, int rounds) {
  // Words 5 to 15 of the block stay as laid out here; each hash writes its
  // input digest into words 0 to 4.
  uint32_t block[16] = {};
  block[5] = 0x80000000;
  block[15] = kIterationBits;
  for (int lane = 0; lane < lanes; ++lane) {
    uint32_t* u = state->u[lane];
    uint32_t* sum = state->sum[lane];
    for (int r = 0; r < rounds; ++r) {
      std::memcpy(block, u, 5 * sizeof(uint32_t));
      std::memcpy(u, state->inner, 5 * sizeof(uint32_t));
      Sha1Compress(u, block);
      std::memcpy(block, u, 5 * sizeof(uint32_t));
      std::memcpy(u, state->outer, 5 * sizeof(uint32_t));
      Sha1Compress(u, block);
      for (int i = 0; i < 5; ++i) sum[i] ^= u[i];
    }
  }
  SecureWipe(block, sizeof block);
}

void Pbkdf2Sha1Blocks(Sha1Engine engine, const uint8_t* passphrase, size_t passphraseLength,
                      const uint8_t* salt, size_t saltLength, int iterations, int firstIndex,
                      int blocks, uint8_t* out) {
  if (blocks < 1) return;
  if (blocks > kPbkdf2MaxLanes) blocks = kPbkdf2MaxLanes;
  // The pass phrase is the key of every HMAC: its two pad blocks are hashed
  // once, and their chaining values start every later hash.
  HmacSha1Context keyed;
  HmacSha1Begin(&keyed, passphrase, passphraseLength);
  Pbkdf2Sha1Lanes lanes;
  std::memcpy(lanes.inner, keyed.inner.intermediate, sizeof lanes.inner);
  std::memcpy(lanes.outer, keyed.outer.intermediate, sizeof lanes.outer);
  uint8_t u1[kSha1DigestSize];
  for (int lane = 0; lane < blocks; ++lane) {
    // U1 = HMAC(salt || block index, most significant byte first).
    const uint32_t index = uint32_t(firstIndex + lane);
    const uint8_t indexBytes[4] = {uint8_t(index >> 24), uint8_t(index >> 16), uint8_t(index >> 8),
                                   uint8_t(index)};
    HmacSha1Context hmac = keyed;
    if (saltLength > 0) HmacSha1Add(&hmac, salt, saltLength);
    HmacSha1Add(&hmac, indexBytes, sizeof indexBytes);
    HmacSha1End(&hmac, u1);
    LoadWords(lanes.u[lane], u1, 5);
    std::memcpy(lanes.sum[lane], lanes.u[lane], sizeof lanes.sum[lane]);
  }
  if (iterations > 1) Pbkdf2Sha1Iterate(engine, &lanes, blocks, iterations - 1);
  for (int lane = 0; lane < blocks; ++lane) StoreWords(out + lane * kSha1DigestSize, lanes.sum[lane], 5);
  SecureWipe(u1, sizeof u1);
  SecureWipe(&lanes, sizeof lanes);
  SecureWipe(&keyed, sizeof keyed);
}

}  // namespace tamsolib
