// The PBKDF2 iterations through the SHA instructions (SHA-NI). A register
// holds four state words with A (or message word t) in its top lane, E in
// the top lane of another with zeros below, so the digest of one hash is
// the next hash's first message register as it stands, and its E with the
// padding word ORed in is the second. Two lanes run their chains in the
// same loop, so the processor overlaps their rounds.
#include <cstdint>
#include <utility>

#include "adapterlib/crypto/pbkdf2_sha1.h"
#include "adapterlib/crypto/sha1_compress.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

#define TAMSO_SHA_NI_TARGET __attribute__((target("sha,ssse3,sse4.1")))
#define TAMSO_SHA_NI_INLINE __attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline

namespace tamsolib {

bool Sha1ShaNiAvailable() {
  static const bool available = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & bit_SHA) != 0;
  }();
  return available;
}

namespace {

// The state of one hash: A B C D (A on top), and E on top of zeros.
struct Digest {
  __m128i abcd;
  __m128i e;
};

// Four rounds, group g of the twenty; the message registers hold groups
// g - 4 to g - 1 (group g - 4 in slot g % 4), and group g is made in that
// slot from the other three from group 4 on.
template <int g>
TAMSO_SHA_NI_INLINE void Group(__m128i* m, __m128i& abcd, __m128i& previous, __m128i& e) {
  if constexpr (g >= 4) {
    m[g % 4] = _mm_sha1msg2_epu32(
        _mm_xor_si128(_mm_sha1msg1_epu32(m[g % 4], m[(g + 1) % 4]), m[(g + 2) % 4]), m[(g + 3) % 4]);
  }
  if constexpr (g == 0) {
    e = _mm_add_epi32(e, m[0]);
  } else {
    e = _mm_sha1nexte_epu32(previous, m[g % 4]);
  }
  previous = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, g / 5);
}

template <int... g>
TAMSO_SHA_NI_INLINE void Groups(__m128i* m, __m128i& abcd, __m128i& previous, __m128i& e,
                                std::integer_sequence<int, g...>) {
  (Group<g>(m, abcd, previous, e), ...);
}

// One compression from `start` over the block (m0, m1, 0, length word).
TAMSO_SHA_NI_INLINE Digest Compress(const Digest& start, __m128i m0, __m128i m1, __m128i last) {
  __m128i m[4] = {m0, m1, _mm_setzero_si128(), last};
  __m128i abcd = start.abcd, previous = start.abcd, e = start.e;
  Groups(m, abcd, previous, e, std::make_integer_sequence<int, 20>());
  return {_mm_add_epi32(abcd, start.abcd), _mm_sha1nexte_epu32(previous, start.e)};
}

TAMSO_SHA_NI_INLINE Digest Load(const uint32_t* words) {
  return {_mm_set_epi32(int(words[0]), int(words[1]), int(words[2]), int(words[3])),
          _mm_set_epi32(int(words[4]), 0, 0, 0)};
}

TAMSO_SHA_NI_INLINE void Store(uint32_t* words, const Digest& d) {
  words[0] = uint32_t(_mm_extract_epi32(d.abcd, 3));
  words[1] = uint32_t(_mm_extract_epi32(d.abcd, 2));
  words[2] = uint32_t(_mm_extract_epi32(d.abcd, 1));
  words[3] = uint32_t(_mm_extract_epi32(d.abcd, 0));
  words[4] = uint32_t(_mm_extract_epi32(d.e, 3));
}

// One iteration of one lane: U = HMAC(U) and sum ^= U.
TAMSO_SHA_NI_INLINE void Iteration(const Digest& inner, const Digest& outer, __m128i padding,
                                   __m128i last, Digest& u, Digest& sum) {
  const Digest x = Compress(inner, u.abcd, _mm_or_si128(u.e, padding), last);
  u = Compress(outer, x.abcd, _mm_or_si128(x.e, padding), last);
  sum.abcd = _mm_xor_si128(sum.abcd, u.abcd);
  sum.e = _mm_xor_si128(sum.e, u.e);
}

}  // namespace

TAMSO_SHA_NI_TARGET void Pbkdf2Sha1IterateShaNi(Pbkdf2Sha1Lanes* state, int lanes, int rounds) {
  const Digest inner = Load(state->inner), outer = Load(state->outer);
  // Word 5 of the block is the padding's 0x80 byte; word 15 the bit length.
  const __m128i padding = _mm_set_epi32(0, int(0x80000000u), 0, 0);
  const __m128i last = _mm_set_epi32(0, 0, 0, (64 + 20) * 8);
  Digest u0 = Load(state->u[0]), sum0 = Load(state->sum[0]);
  if (lanes >= 2) {
    Digest u1 = Load(state->u[1]), sum1 = Load(state->sum[1]);
    for (int r = 0; r < rounds; ++r) {
      Iteration(inner, outer, padding, last, u0, sum0);
      Iteration(inner, outer, padding, last, u1, sum1);
    }
    Store(state->u[1], u1);
    Store(state->sum[1], sum1);
  } else {
    for (int r = 0; r < rounds; ++r) Iteration(inner, outer, padding, last, u0, sum0);
  }
  Store(state->u[0], u0);
  Store(state->sum[0], sum0);
}

}  // namespace tamsolib

#else

namespace tamsolib {

bool Sha1ShaNiAvailable() { return false; }

// Never chosen without the instructions.
void Pbkdf2Sha1IterateShaNi(Pbkdf2Sha1Lanes* state, int lanes, int rounds) {
  Pbkdf2Sha1IteratePortable(state, lanes, rounds);
}

}  // namespace tamsolib

#endif
