// RC4 key schedule and keystream. The schedule starts from a copy of the
// identity permutation and reads the key from a 256-byte run of the key
// repeated, so its loop has no wrap test; the output generator makes eight
// keystream bytes into one word and XORs whole words into the data.
#include "driver/mac/crypto/crypto_rc4.h"

#include <cstring>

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

// One step of the output generator over the permutation and the indices.
inline uint8_t Rc4Step(uint8_t* s, uint8_t& i, uint8_t& j) {
  i = static_cast<uint8_t>(i + 1);
  const uint8_t si = s[i];
  j = static_cast<uint8_t>(j + si);
  const uint8_t sj = s[j];
  s[i] = sj;
  s[j] = si;
  return s[static_cast<uint8_t>(si + sj)];
}

// One step of the key schedule.
inline void ScheduleStep(uint8_t* s, unsigned i, uint8_t& j, uint8_t keyByte) {
  const uint8_t si = s[i];
  j = static_cast<uint8_t>(j + si + keyByte);
  s[i] = s[j];
  s[j] = si;
}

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
  uint8_t j = 0;
  for (unsigned i = 0; i < 256; i += 4) {
    ScheduleStep(s, i, j, repeated[i]);
    ScheduleStep(s, i + 1, j, repeated[i + 1]);
    ScheduleStep(s, i + 2, j, repeated[i + 2]);
    ScheduleStep(s, i + 3, j, repeated[i + 3]);
  }
  state->I = 0;
  state->J = 0;
  return true;
}

uint8_t SecRc4NextByte(Rc4State* state) {
  return Rc4Step(state->S, state->I, state->J);
}

void SecRc4Crypt(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length) {
  // The indices stay in locals over the run and are written back once.
  uint8_t* s = state->S;
  uint8_t i = state->I;
  uint8_t j = state->J;
  size_t n = 0;
  for (; n + 8 <= length; n += 8) {
    uint64_t keystream = 0;
#pragma GCC unroll 8
    for (unsigned k = 0; k < 8; ++k) keystream |= static_cast<uint64_t>(Rc4Step(s, i, j)) << (8 * k);
    uint64_t word;
    std::memcpy(&word, in + n, sizeof word);
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) word = __builtin_bswap64(word);
    word ^= keystream;
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) word = __builtin_bswap64(word);
    std::memcpy(out + n, &word, sizeof word);
  }
  for (; n < length; ++n) out[n] = in[n] ^ Rc4Step(s, i, j);
  state->I = i;
  state->J = j;
}
