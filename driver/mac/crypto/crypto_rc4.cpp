// RC4 key schedule and keystream. The schedule starts from a copy of the
// identity permutation and reads the key from a 256-byte run of the key
// repeated, eight key bytes to a word, so its loop has no wrap test and
// one load serves eight steps. The output generator runs groups of eight
// steps whose i positions are consecutive and do not wrap (the group
// starts where i + 1 is a multiple of eight), so i is a constant offset
// within the group and j is masked only where it indexes; a group's eight
// keystream bytes make one word that is XORed into the data at once
// (crypto_rc4_steps.h).
#include "driver/mac/crypto/crypto_rc4.h"

#include <cstring>

#include "driver/mac/crypto/crypto_rc4_steps.h"

namespace {

struct Identity {
  uint8_t S[256];
};

constexpr Identity BuildIdentity() {
  Identity id{};
  for (unsigned i = 0; i < 256; ++i) id.S[i] = static_cast<uint8_t>(i);
  return id;
}

constexpr Identity kIdentity = BuildIdentity();

}  // namespace

bool SecRc4Init(Rc4State* state, const uint8_t* key, size_t keyLength) {
  if (keyLength == 0 || keyLength > kRc4MaxKeyLength) return false;
  // The key repeated over 256 bytes: one copy, then doubling copies.
  uint8_t repeated[256];
  std::memcpy(repeated, key, keyLength);
  for (size_t filled = keyLength; filled < sizeof repeated; filled *= 2) {
    const size_t n = filled < sizeof repeated - filled ? filled : sizeof repeated - filled;
    std::memcpy(repeated + filled, repeated, n);
  }
  uint8_t* s = state->S;
  std::memcpy(s, kIdentity.S, sizeof kIdentity.S);
  size_t j = 0;
  for (size_t i = 0; i < 256; i += 8) {
    uint64_t keyBytes;
    std::memcpy(&keyBytes, repeated + i, sizeof keyBytes);
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) keyBytes = __builtin_bswap64(keyBytes);
#pragma GCC unroll 8
    for (size_t k = 0; k < 8; ++k) {
      const uint8_t si = s[i + k];
      j = (j + si + static_cast<uint8_t>(keyBytes >> (8 * k))) & 0xFF;
      s[i + k] = s[j];
      s[j] = si;
    }
  }
  state->I = 0;
  state->J = 0;
  return true;
}

uint8_t SecRc4NextByte(Rc4State* state) {
  Rc4Steps steps(state);
  const uint8_t k = steps.One();
  steps.Save(state);
  return k;
}

void SecRc4Crypt(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length) {
  // Single steps until the groups line up, groups of eight, single steps.
  Rc4Steps steps(state);
  size_t n = 0;
  for (; n < length && !steps.AtGroup(); ++n) out[n] = in[n] ^ steps.One();
  for (; n + 8 <= length; n += 8) Rc4XorWord(out + n, in + n, steps.Eight());
  for (; n < length; ++n) out[n] = in[n] ^ steps.One();
  steps.Save(state);
}
