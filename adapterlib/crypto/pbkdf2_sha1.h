// PBKDF2 with HMAC-SHA1 (the function F of RFC 2898) over whole words: the
// pass phrase's two padded key blocks are hashed once, and every later
// iteration is two compressions of one block laid out once (the last U or
// the inner digest, then the fixed padding of a 20-byte message after the
// 64-byte pad). Up to two output blocks run side by side, as their chains
// do not depend on each other. Two engines: the portable compression and
// the SHA instructions; the fastest one present is used unless one is named.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsolib {

enum class Sha1Engine {
  Portable,
  ShaNi,  // only where Sha1ShaNiAvailable()
};

inline constexpr int kPbkdf2MaxLanes = 2;

// The chaining values of the keyed inner and outer hashes and, per lane,
// the last U and the running XOR of the U's, as five words each.
struct Pbkdf2Sha1Lanes {
  uint32_t inner[5];
  uint32_t outer[5];
  uint32_t u[kPbkdf2MaxLanes][5];
  uint32_t sum[kPbkdf2MaxLanes][5];
};

// Runs `rounds` more iterations on `lanes` lanes (1 or 2): U = HMAC(U),
// sum ^= U.
void Pbkdf2Sha1Iterate(Sha1Engine engine, Pbkdf2Sha1Lanes* state, int lanes, int rounds);
void Pbkdf2Sha1IteratePortable(Pbkdf2Sha1Lanes* state, int lanes, int rounds);
void Pbkdf2Sha1IterateShaNi(Pbkdf2Sha1Lanes* state, int lanes, int rounds);

// The fastest engine this processor has.
Sha1Engine Sha1BestEngine();

// `blocks` (1 or 2) consecutive 20-byte blocks of PBKDF2, from block index
// `firstIndex` on, into out (20 bytes per block), through `engine`.
void Pbkdf2Sha1Blocks(Sha1Engine engine, const uint8_t* passphrase, size_t passphraseLength,
                      const uint8_t* salt, size_t saltLength, int iterations, int firstIndex,
                      int blocks, uint8_t* out);

}  // namespace tamsolib
