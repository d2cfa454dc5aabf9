// The SHA-1 compression function over one 64-byte block given as sixteen
// words (each the big-endian reading of four message bytes): the portable
// form, and the SHA instructions of x86 processors (SHA-NI) for the
// pass-phrase hash's inner loop (pbkdf2_sha1.h), chosen at run time.
#pragma once

#include <cstdint>

namespace tamsolib {

inline constexpr uint32_t kSha1InitialState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                                  0xC3D2E1F0};

// Adds the compression of `block` into the five chaining values. The
// schedule is kept as a rolling window of sixteen words.
void Sha1Compress(uint32_t state[5], const uint32_t block[16]);

// True when this processor has the SHA instructions with SSSE3 and SSE4.1
// (always false on other architectures). Asked once; the answer is kept.
bool Sha1ShaNiAvailable();

}  // namespace tamsolib
