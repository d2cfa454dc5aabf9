// Michael, the MIC of IEEE 802.11 TKIP: a 64-bit key as the two
// little-endian words L and R, data gathered into little-endian 32-bit words
// each XORed into L and followed by the block function, and the padding 0x5A
// and at least four zero bytes up to a word boundary at the end.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kMichaelKeyLength = 8;
inline constexpr size_t kMichaelMicLength = 8;
inline constexpr uint8_t kMichaelPadByte = 0x5A;

// The running state: L and R, the key words they restart from, the word
// being assembled and the number of bytes in it (0-3).
struct MichaelState {
  uint32_t L;
  uint32_t R;
  uint32_t KeyL;
  uint32_t KeyR;
  uint32_t Word;
  uint32_t ByteCount;
};
static_assert(sizeof(MichaelState) == 24);
static_assert(offsetof(MichaelState, KeyL) == 8 && offsetof(MichaelState, ByteCount) == 20);

void SecMichaelSetKey(MichaelState* state, const uint8_t* key);
void SecMichaelAppend(MichaelState* state, const uint8_t* data, size_t length);
// Writes the 8-byte MIC (L then R, least significant byte first) and resets
// the state to the key for the next message.
void SecMichaelFinish(MichaelState* state, uint8_t* mic);
