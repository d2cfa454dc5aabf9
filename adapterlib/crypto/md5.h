// MD5 (RFC 1321): init, update any number of times, final digest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsolib {

inline constexpr size_t kMd5DigestSize = 16;

struct Md5Context {
  uint32_t state[4];   // the chaining values A, B, C, D
  uint32_t count[2];   // message length in bits, low and high half
  uint8_t buffer[64];  // the block being filled
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const uint8_t* input, size_t length);
// Writes the digest and clears the context.
void Md5Final(uint8_t digest[kMd5DigestSize], Md5Context* context);

}  // namespace tamsolib
