// The RC4 output generator as the keystream passes use it (crypto_rc4.cpp
// and the passes with the CRC-32 of crypto_rc4_crc32): the permutation and
// the indices held in locals, one step at a time, or a group of eight
// steps once i + 1 is a multiple of eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/mac/crypto/crypto_rc4.h"

#if defined(__x86_64__)
// One output step at i = p + k (k a constant) on x86-64; j (below 256,
// upper bits zero) in a register, the keystream word rotated in.
#define TAMSO_RC4_STEP(k)                 \
  "movzbl " #k "(%[s],%[p]), %k[si]\n\t"  \
  "addb %b[si], %b[j]\n\t"                \
  "movzbl (%[s],%[j]), %k[sj]\n\t"        \
  "movb %b[sj], " #k "(%[s],%[p])\n\t"    \
  "movb %b[si], (%[s],%[j])\n\t"          \
  "addb %b[si], %b[sj]\n\t"               \
  "movb (%[s],%[sj]), %b[ks]\n\t"         \
  "rorq $8, %[ks]\n\t"
#endif

class Rc4Steps {
 public:
  explicit Rc4Steps(Rc4State* state) : s_(state->S), i_(state->I), j_(state->J) {}
  void Save(Rc4State* state) const {
    state->I = static_cast<uint8_t>(i_);
    state->J = static_cast<uint8_t>(j_);
  }

  // One keystream byte.
  uint8_t One() {
    i_ = (i_ + 1) & 0xFF;
    const size_t si = s_[i_];
    j_ = (j_ + si) & 0xFF;
    const size_t sj = s_[j_];
    s_[i_] = static_cast<uint8_t>(sj);
    s_[j_] = static_cast<uint8_t>(si);
    return s_[(si + sj) & 0xFF];
  }

  // True when the next step starts a group of eight.
  bool AtGroup() const { return ((i_ + 1) & 7) == 0; }

  // Eight keystream bytes, the first in the low byte; only AtGroup(). The
  // group's i positions are p to p + 7 without a wrap.
  uint64_t Eight() {
    const size_t p = (i_ + 1) & 0xFF;
    uint64_t keystream = 0;
#if defined(__x86_64__)
    // On x86-64 the group is written out: j and S[i] + S[j] are summed in
    // byte registers, so they wrap at 256 with no masking step on j's chain
    // and, as their upper bits stay zero, index the state as they are; each
    // keystream byte is loaded into the word's low byte and the word turned
    // right by eight, which leaves the first byte lowest after eight steps.
    // Eight instructions a step where the compiled loop needs twelve or
    // more.
    size_t si, sj;
    asm volatile(TAMSO_RC4_STEP(0) TAMSO_RC4_STEP(1) TAMSO_RC4_STEP(2) TAMSO_RC4_STEP(3)
                 TAMSO_RC4_STEP(4) TAMSO_RC4_STEP(5) TAMSO_RC4_STEP(6) TAMSO_RC4_STEP(7)
                 : [j] "+r"(j_), [ks] "+r"(keystream), [si] "=&r"(si), [sj] "=&r"(sj)
                 : [s] "r"(s_), [p] "r"(p)
                 : "memory", "cc");
#else
    // j summed unmasked and masked where it indexes.
#pragma GCC unroll 8
    for (size_t k = 0; k < 8; ++k) {
      const size_t si = s_[p + k];
      j_ += si;
      const size_t sj = s_[j_ & 0xFF];
      s_[p + k] = static_cast<uint8_t>(sj);
      s_[j_ & 0xFF] = static_cast<uint8_t>(si);
      keystream |= static_cast<uint64_t>(s_[(si + sj) & 0xFF]) << (8 * k);
    }
    j_ &= 0xFF;
#endif
    i_ = (i_ + 8) & 0xFF;
    return keystream;
  }

 private:
  uint8_t* s_;
  size_t i_;
  size_t j_;
};

// out[0..7] = in[0..7] XOR the keystream word (its low byte first).
inline void Rc4XorWord(uint8_t* out, const uint8_t* in, uint64_t keystream) {
  uint64_t word;
  std::memcpy(&word, in, sizeof word);
  if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) keystream = __builtin_bswap64(keystream);
  word ^= keystream;
  std::memcpy(out, &word, sizeof word);
}
