// The rounds of AES on the AES instructions, shared by the AES-NI block
// calls and the AES-NI CCM core: the round keys of an AesContext loaded into
// registers, and one, two or three blocks taken through the cipher side by
// side (the instructions of independent blocks overlap in the pipeline).
// Everything here runs only after SecAesNiAvailable() said yes; the target
// attribute lets the rest of the driver stay built for the baseline
// processor (x86-64 or 32-bit x86).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define TAMSO_HAS_AES_NI 1

#include <immintrin.h>

#include "driver/mac/crypto/crypto_aes.h"

#define TAMSO_AES_NI_TARGET __attribute__((target("aes,sse4.1"), always_inline))

namespace aes_ni {

// The rounds of each key size.
inline constexpr int kRounds128 = 10;
inline constexpr int kRounds192 = 12;
inline constexpr int kRounds256 = 14;

template <int Rounds>
struct RoundKeys {
  __m128i K[Rounds + 1];
};

// A schedule of the context holds big-endian words; the instructions take
// the round key bytes in order, so each word is byte-swapped on loading.
template <int Rounds>
TAMSO_AES_NI_TARGET inline void LoadRoundKeys(const uint32_t* words, RoundKeys<Rounds>& keys) {
  const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  for (int r = 0; r <= Rounds; ++r)
    keys.K[r] = _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * r)), swap);
}

template <int Rounds>
TAMSO_AES_NI_TARGET inline void Encrypt1(const RoundKeys<Rounds>& k, __m128i& a) {
  a = _mm_xor_si128(a, k.K[0]);
  for (int r = 1; r < Rounds; ++r) a = _mm_aesenc_si128(a, k.K[r]);
  a = _mm_aesenclast_si128(a, k.K[Rounds]);
}

template <int Rounds>
TAMSO_AES_NI_TARGET inline void Encrypt2(const RoundKeys<Rounds>& k, __m128i& a, __m128i& b) {
  a = _mm_xor_si128(a, k.K[0]);
  b = _mm_xor_si128(b, k.K[0]);
  for (int r = 1; r < Rounds; ++r) {
    a = _mm_aesenc_si128(a, k.K[r]);
    b = _mm_aesenc_si128(b, k.K[r]);
  }
  a = _mm_aesenclast_si128(a, k.K[Rounds]);
  b = _mm_aesenclast_si128(b, k.K[Rounds]);
}

template <int Rounds>
TAMSO_AES_NI_TARGET inline void Encrypt3(const RoundKeys<Rounds>& k, __m128i& a, __m128i& b,
                                         __m128i& c) {
  a = _mm_xor_si128(a, k.K[0]);
  b = _mm_xor_si128(b, k.K[0]);
  c = _mm_xor_si128(c, k.K[0]);
  for (int r = 1; r < Rounds; ++r) {
    a = _mm_aesenc_si128(a, k.K[r]);
    b = _mm_aesenc_si128(b, k.K[r]);
    c = _mm_aesenc_si128(c, k.K[r]);
  }
  a = _mm_aesenclast_si128(a, k.K[Rounds]);
  b = _mm_aesenclast_si128(b, k.K[Rounds]);
  c = _mm_aesenclast_si128(c, k.K[Rounds]);
}

// The equivalent inverse cipher over the decryption schedule (its inner
// round keys already carry InvMixColumns, as the instruction expects).
template <int Rounds>
TAMSO_AES_NI_TARGET inline void Decrypt1(const RoundKeys<Rounds>& k, __m128i& a) {
  a = _mm_xor_si128(a, k.K[0]);
  for (int r = 1; r < Rounds; ++r) a = _mm_aesdec_si128(a, k.K[r]);
  a = _mm_aesdeclast_si128(a, k.K[Rounds]);
}

}  // namespace aes_ni

#endif
