// RC4: the key schedule (key repeated over the 256 steps) and the output
// generator; the keystream of WEP, of TKIP and of the adapter-key mixing.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kRc4MaxKeyLength = 256;

// The permutation and the two 8-bit indices.
struct Rc4State {
  uint8_t S[256];
  uint8_t I;
  uint8_t J;
};
static_assert(sizeof(Rc4State) == 258);
static_assert(offsetof(Rc4State, I) == 256 && offsetof(Rc4State, J) == 257);

// Runs the key schedule. Refuses (false, state untouched) a key of 0 or of
// more than 256 bytes.
[[nodiscard]] bool SecRc4Init(Rc4State* state, const uint8_t* key, size_t keyLength);

// The next keystream byte.
uint8_t SecRc4NextByte(Rc4State* state);

// XORs one keystream byte into each of `length` bytes; `out` may equal `in`.
void SecRc4Crypt(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length);
