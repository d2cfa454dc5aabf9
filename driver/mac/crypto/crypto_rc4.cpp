// RC4 key schedule and keystream. The schedule starts from a copy of the
// identity permutation and reads the key eight bytes to a word, from the
// key itself when its length is a power of two of 8 bytes or more, else
// from a 256-byte run of the key repeated, so its loop has no wrap test
// and one load serves eight steps. The output generator runs groups of eight
// steps whose i positions are consecutive and do not wrap (the group
// starts where i + 1 is a multiple of eight), so i is a constant offset
// within the group and j is masked only where it indexes; a group's eight
// keystream bytes make one word that is XORed into the data at once
// (crypto_rc4_steps.h). On x86-64 the schedule's and the output's groups
// are written out in assembly with byte-register sums (see there).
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

#if defined(__x86_64__)
// One schedule step at i + k (k a constant): j (below 256, upper bits
// zero) += S[i + k] + key byte k, then the swap.
#define TAMSO_RC4_KEY_STEP(k)             \
  "movzbl " #k "(%[s],%[i]), %k[si]\n\t"  \
  "movzbl " #k "(%[key]), %k[t]\n\t"      \
  "addb %b[si], %b[t]\n\t"                \
  "addb %b[t], %b[j]\n\t"                 \
  "movzbl (%[s],%[j]), %k[sj]\n\t"        \
  "movb %b[sj], " #k "(%[s],%[i])\n\t"    \
  "movb %b[si], (%[s],%[j])\n\t"
#endif

}  // namespace

bool SecRc4Init(Rc4State* state, const uint8_t* key, size_t keyLength) {
  if (keyLength == 0 || keyLength > kRc4MaxKeyLength) return false;
  // The key byte of step i is keyRun[i % period]. A key whose length is a
  // power of two from 8 bytes up (the WEP seeds of 8 and 16 bytes, TKIP's
  // 16) is read where it lies; any other is first repeated over 256 bytes:
  // one copy, then doubling copies.
  uint8_t repeated[256];
  const uint8_t* keyRun = key;
  size_t period = keyLength;
  if (keyLength < 8 || (keyLength & (keyLength - 1)) != 0) {
    std::memcpy(repeated, key, keyLength);
    for (size_t filled = keyLength; filled < sizeof repeated; filled *= 2) {
      const size_t n = filled < sizeof repeated - filled ? filled : sizeof repeated - filled;
      std::memcpy(repeated + filled, repeated, n);
    }
    keyRun = repeated;
    period = sizeof repeated;
  }
  uint8_t* s = state->S;
  std::memcpy(s, kIdentity.S, sizeof kIdentity.S);
  size_t j = 0;
  for (size_t i = 0; i < 256; i += 8) {
#if defined(__x86_64__)
    // As the output steps (crypto_rc4_steps.h): j summed in a byte
    // register, the key byte added to S[i] beside j's chain.
    const uint8_t* keyBytes = keyRun + (i & (period - 1));
    size_t si, sj, t;
    asm volatile(TAMSO_RC4_KEY_STEP(0) TAMSO_RC4_KEY_STEP(1) TAMSO_RC4_KEY_STEP(2) TAMSO_RC4_KEY_STEP(3)
                 TAMSO_RC4_KEY_STEP(4) TAMSO_RC4_KEY_STEP(5) TAMSO_RC4_KEY_STEP(6) TAMSO_RC4_KEY_STEP(7)
                 : [j] "+r"(j), [si] "=&r"(si), [sj] "=&r"(sj), [t] "=&r"(t)
                 : [s] "r"(s), [i] "r"(i), [key] "r"(keyBytes)
                 : "memory", "cc");
#else
    uint64_t keyBytes;
    std::memcpy(&keyBytes, keyRun + (i & (period - 1)), sizeof keyBytes);
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) keyBytes = __builtin_bswap64(keyBytes);
#pragma GCC unroll 8
    for (size_t k = 0; k < 8; ++k) {
      const uint8_t si = s[i + k];
      j = (j + si + static_cast<uint8_t>(keyBytes >> (8 * k))) & 0xFF;
      s[i + k] = s[j];
      s[j] = si;
    }
#endif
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
