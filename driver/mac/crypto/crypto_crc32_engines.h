// The two engines behind SecCrc32Update and the WEP pass: the sliced tables
// (crypto_crc32.cpp) and the carry-less multiply of x86 processors
// (PCLMULQDQ, crypto_crc32_clmul.cpp), detected when first needed. The
// public calls pick the engine; these are for the callers that must name
// one.
#pragma once

#include <cstddef>
#include <cstdint>

// Below this many bytes the tables are as fast as the fold.
inline constexpr size_t kCrc32ClmulMinimum = 32;

// True when this processor has PCLMULQDQ and SSE2 (always false on other
// architectures). Asked once; the answer is kept.
bool SecClmulAvailable();

// SecCrc32Update through the tables.
uint32_t SecCrc32UpdatePortable(uint32_t state, const uint8_t* data, size_t length);

// SecCrc32Update through the carry-less multiply: 16-byte blocks folded
// into one 128-bit remainder, which (and the tail) the tables finish; only
// when SecClmulAvailable().
uint32_t SecCrc32UpdateClmul(uint32_t state, const uint8_t* data, size_t length);
