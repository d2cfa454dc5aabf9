// HMAC with SHA-1 (RFC 2104): a 20-byte tag over a text under a key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapterlib/crypto/sha1.h"

namespace tamsolib {

void HmacSha1(const uint8_t* text, int textLength, const uint8_t* key, int keyLength,
              uint8_t digest[kSha1DigestSize]);

// The same in steps, for a text that comes in pieces: begin with the key,
// add the pieces, end with the tag. The context holds the two hashes with
// the key's pads already taken in, so a copy of a begun context serves many
// texts under one key without hashing the pads again.
struct HmacSha1Context {
  Sha1Context inner;
  Sha1Context outer;
};
void HmacSha1Begin(HmacSha1Context* context, const uint8_t* key, size_t keyLength);
void HmacSha1Add(HmacSha1Context* context, const uint8_t* text, size_t length);
void HmacSha1End(HmacSha1Context* context, uint8_t digest[kSha1DigestSize]);

}  // namespace tamsolib
