// RC4 key schedule and keystream.
#include "driver/mac/crypto_rc4.h"

#include <utility>

namespace {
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
}  // namespace

bool SecRc4Init(Rc4State* state, const uint8_t* key, size_t keyLength) {
  if (keyLength == 0 || keyLength > kRc4MaxKeyLength) return false;
  for (unsigned i = 0; i < 256; ++i) state->S[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  size_t keyIndex = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + state->S[i] + key[keyIndex]);
    std::swap(state->S[i], state->S[j]);
    if (++keyIndex == keyLength) keyIndex = 0;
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
  uint8_t i = state->I;
  uint8_t j = state->J;
  for (size_t n = 0; n < length; ++n) out[n] = in[n] ^ Rc4Step(state->S, i, j);
  state->I = i;
  state->J = j;
}
