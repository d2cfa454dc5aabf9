// SHA-1 (FIPS 180-1) in the incremental reset / input / result form: a
// context is reset, fed any number of times and its 20-byte digest taken
// once. Every call returns a result code; once a context has gone wrong it
// keeps returning that code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsolib {

inline constexpr size_t kSha1DigestSize = 20;
inline constexpr size_t kSha1BlockSize = 64;

enum Sha1Result : int {
  kSha1Success = 0,
  kSha1Null = 1,        // a null argument; also the code of a message over 2^64 bits
  kSha1StateError = 3,  // input after the digest was taken
};

struct Sha1Context {
  uint32_t intermediate[5];  // the chaining values H0..H4
  uint32_t lengthLow;        // message length in bits, low half
  uint32_t lengthHigh;       // and high half
  int messageBlockIndex;     // bytes waiting in messageBlock
  uint8_t messageBlock[kSha1BlockSize];
  int computed;              // set once the digest has been taken
  int corrupted;             // the error code, 0 while the context is sound
};

int Sha1Reset(Sha1Context* context);
int Sha1Input(Sha1Context* context, const uint8_t* message, size_t length);
int Sha1ResultDigest(Sha1Context* context, uint8_t digest[kSha1DigestSize]);

}  // namespace tamsolib
