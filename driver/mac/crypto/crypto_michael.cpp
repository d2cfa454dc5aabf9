// Michael MIC.
#include "driver/mac/crypto/crypto_michael.h"

#include "driver/mac/crypto/crypto_bytes.h"

namespace {

constexpr size_t kMichaelMinimumZeroPad = 4;

// Bytes 0 and 1 swapped, and bytes 2 and 3: the word reversed, then its
// halves turned back (two steps on the block's chain instead of three).
inline uint32_t SwapAdjacentBytes(uint32_t v) {
  return SecRotl32(__builtin_bswap32(v), 16);
}

inline void Block(uint32_t& l, uint32_t& r, uint32_t word) {
  l ^= word;
  r ^= SecRotl32(l, 17);
  l += r;
  r ^= SwapAdjacentBytes(l);
  l += r;
  r ^= SecRotl32(l, 3);
  l += r;
  r ^= SecRotr32(l, 2);
  l += r;
}

inline void AppendByte(MichaelState* state, uint8_t byte) {
  state->Word |= static_cast<uint32_t>(byte) << (8 * state->ByteCount);
  if (++state->ByteCount == 4) {
    Block(state->L, state->R, state->Word);
    state->Word = 0;
    state->ByteCount = 0;
  }
}

}  // namespace

void SecMichaelSetKey(MichaelState* state, const uint8_t* key) {
  state->KeyL = SecLoadLe32(key);
  state->KeyR = SecLoadLe32(key + 4);
  state->L = state->KeyL;
  state->R = state->KeyR;
  state->Word = 0;
  state->ByteCount = 0;
}

void SecMichaelAppend(MichaelState* state, const uint8_t* data, size_t length) {
  size_t i = 0;
  while (i < length && state->ByteCount != 0) AppendByte(state, data[i++]);
  // Whole words straight from the data while the assembled word is empty.
  uint32_t l = state->L, r = state->R;
  for (; i + 4 <= length; i += 4) Block(l, r, SecLoadLe32(data + i));
  state->L = l;
  state->R = r;
  while (i < length) AppendByte(state, data[i++]);
}

void SecMichaelFinish(MichaelState* state, uint8_t* mic) {
  AppendByte(state, kMichaelPadByte);
  for (size_t i = 0; i < kMichaelMinimumZeroPad; ++i) AppendByte(state, 0);
  while (state->ByteCount != 0) AppendByte(state, 0);
  SecStoreLe32(mic, state->L);
  SecStoreLe32(mic + 4, state->R);
  state->L = state->KeyL;
  state->R = state->KeyR;
}
