// CRC-32 through the carry-less multiply (PCLMULQDQ), alone and beside
// the RC4 keystream. A 128-bit register holds sixteen message bytes as
// loaded (byte 0 in the low bits: in the reflected CRC the first bit is
// the highest power). Sixteen more bytes behind the remainder multiply it
// by x^128, which two products fold back into 128 bits: its first eight
// bytes times x^192 and its last eight times x^128, both modulo the
// polynomial. The constants are those powers reduced and bit-reflected
// into the top of 64 bits, one power lower (x^191 and x^127), since the
// product of two reflected operands comes out one place short. The
// remainder then goes through the tables as sixteen message bytes (the
// CRC of a message depends only on its remainder), and the tail after it.
#include "driver/mac/crypto/crypto_crc32.h"
#include "driver/mac/crypto/crypto_crc32_engines.h"
#include "driver/mac/crypto/crypto_rc4_crc32.h"
#include "driver/mac/crypto/crypto_rc4_steps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

#define TAMSO_CLMUL_TARGET __attribute__((target("pclmul,sse2")))
#define TAMSO_CLMUL_INLINE __attribute__((target("pclmul,sse2"), always_inline)) inline

namespace {

constexpr uint64_t kFoldHigh = 0x65673B4600000000ull;  // x^191 mod P, for bytes 0-7
constexpr uint64_t kFoldLow = 0x9BA54C6F00000000ull;   // x^127 mod P, for bytes 8-15

// The remainder with sixteen bytes behind it.
TAMSO_CLMUL_INLINE __m128i Fold(__m128i remainder, __m128i constants, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(remainder, constants, 0x00),
                                     _mm_clmulepi64_si128(remainder, constants, 0x11)),
                       next);
}

TAMSO_CLMUL_INLINE __m128i FoldConstants() {
  return _mm_set_epi64x(static_cast<long long>(kFoldLow), static_cast<long long>(kFoldHigh));
}

// The CRC state the remainder stands for.
TAMSO_CLMUL_INLINE uint32_t Finish(__m128i remainder) {
  uint8_t bytes[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), remainder);
  return SecCrc32UpdatePortable(0, bytes, sizeof bytes);
}

}  // namespace

bool SecClmulAvailable() {
  static const bool available = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
  }();
  return available;
}

TAMSO_CLMUL_TARGET uint32_t SecCrc32UpdateClmul(uint32_t state, const uint8_t* data, size_t length) {
  if (length < kCrc32ClmulMinimum) return SecCrc32UpdatePortable(state, data, length);
  const __m128i constants = FoldConstants();
  // The state enters as the first four bytes XORed with it.
  __m128i remainder = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)),
                                    _mm_cvtsi32_si128(static_cast<int>(state)));
  size_t n = 16;
  for (; n + 16 <= length; n += 16)
    remainder = Fold(remainder, constants, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + n)));
  return SecCrc32UpdatePortable(Finish(remainder), data + n, length - n);
}

TAMSO_CLMUL_TARGET uint32_t SecRc4CryptCrc32Clmul(Rc4State* state, uint8_t* out, const uint8_t* in,
                                                  size_t length, uint32_t crcState, bool crcOfOutput) {
  Rc4Steps steps(state);
  size_t n = 0;
  // Single steps until the groups of eight line up.
  for (; n < length && !steps.AtGroup(); ++n) {
    const uint8_t plain = in[n];
    out[n] = plain ^ steps.One();
    crcState = SecCrc32UpdatePortable(crcState, crcOfOutput ? out + n : &plain, 1);
  }
  if (length - n >= kCrc32ClmulMinimum) {
    const __m128i constants = FoldConstants();
    __m128i remainder = _mm_cvtsi32_si128(static_cast<int>(crcState));
    for (bool first = true; n + 16 <= length; n += 16, first = false) {
      const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
      const uint64_t low = steps.Eight();
      const uint64_t high = steps.Eight();
      const __m128i result =
          _mm_xor_si128(data, _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), result);
      const __m128i block = crcOfOutput ? result : data;
      remainder = first ? _mm_xor_si128(remainder, block) : Fold(remainder, constants, block);
    }
    crcState = Finish(remainder);
  }
  for (; n + 8 <= length; n += 8) {
    uint8_t plain[8];
    std::memcpy(plain, in + n, sizeof plain);
    Rc4XorWord(out + n, plain, steps.Eight());
    crcState = SecCrc32UpdatePortable(crcState, crcOfOutput ? out + n : plain, sizeof plain);
  }
  for (; n < length; ++n) {
    const uint8_t plain = in[n];
    out[n] = plain ^ steps.One();
    crcState = SecCrc32UpdatePortable(crcState, crcOfOutput ? out + n : &plain, 1);
  }
  steps.Save(state);
  return crcState;
}

#else

bool SecClmulAvailable() { return false; }

// Never chosen without the instruction.
uint32_t SecCrc32UpdateClmul(uint32_t state, const uint8_t* data, size_t length) {
  return SecCrc32UpdatePortable(state, data, length);
}
uint32_t SecRc4CryptCrc32Clmul(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length,
                               uint32_t crcState, bool crcOfOutput) {
  return SecRc4CryptCrc32Portable(state, out, in, length, crcState, crcOfOutput);
}

#endif
