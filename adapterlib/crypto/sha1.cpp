// SHA-1 compression and padding; see sha1.h.
#include "adapterlib/crypto/sha1.h"

#include <algorithm>
#include <cstring>

#include "adapterlib/crypto/secure_wipe.h"
#include "adapterlib/crypto/sha1_compress.h"

namespace tamsolib {
namespace {

// The words are read most significant byte first. Resetting the index makes the buffer ready for
// the next block.
void ProcessBlock(Sha1Context* c) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) {
    w[t] = uint32_t(c->messageBlock[4 * t]) << 24 | uint32_t(c->messageBlock[4 * t + 1]) << 16 |
           uint32_t(c->messageBlock[4 * t + 2]) << 8 | uint32_t(c->messageBlock[4 * t + 3]);
  }
  Sha1Compress(c->intermediate, w);
  SecureWipe(w, sizeof w);
  c->messageBlockIndex = 0;
}

// Appends the 0x80 byte, zeros and the 64-bit bit length, compressing once
// more when the length does not fit behind the message.
void PadMessage(Sha1Context* c) {
  // There is room for this byte, as Sha1Input compresses a block as soon as it is full and so
  // leaves the index at 63 at most.
  c->messageBlock[c->messageBlockIndex++] = 0x80;
  // After 55 message bytes the index is 56 and the length still fits; after 56 it is 57, and a
  // second block is needed.
  if (c->messageBlockIndex > 56) {
    while (c->messageBlockIndex < 64) c->messageBlock[c->messageBlockIndex++] = 0;
    ProcessBlock(c);
  }
  while (c->messageBlockIndex < 56) c->messageBlock[c->messageBlockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    c->messageBlock[56 + i] = uint8_t(c->lengthHigh >> (24 - 8 * i));
    c->messageBlock[60 + i] = uint8_t(c->lengthLow >> (24 - 8 * i));
  }
  ProcessBlock(c);
}

}  // namespace

int Sha1Reset(Sha1Context* context) {
  if (context == nullptr) return kSha1Null;
  context->lengthLow = 0;
  context->lengthHigh = 0;
  context->messageBlockIndex = 0;
  for (int i = 0; i < 5; ++i) context->intermediate[i] = kSha1InitialState[i];
  context->computed = 0;
  context->corrupted = 0;
  return kSha1Success;
}

int Sha1Input(Sha1Context* context, const uint8_t* message, size_t length) {
  // Returns before the null checks, so an empty piece may come with a null pointer.
  if (length == 0) return kSha1Success;
  if (context == nullptr || message == nullptr) return kSha1Null;
  // Input after the digest was taken marks the context as corrupted, and later non-empty input and
  // result calls return that error until a reset.
  if (context->computed) context->corrupted = kSha1StateError;
  if (context->corrupted) return context->corrupted;
  // The bit length must stay below 2^64.
  const uint64_t bits = uint64_t(context->lengthHigh) << 32 | context->lengthLow;
  // Dividing the remaining room by 8 keeps the check itself from overflowing.
  if (length > (UINT64_MAX - bits) / 8) {
    context->corrupted = kSha1Null;
    return context->corrupted;
  }
  const uint64_t total = bits + uint64_t(length) * 8;
  context->lengthLow = uint32_t(total);
  context->lengthHigh = uint32_t(total >> 32);
  while (length > 0) {
    // With 60 bytes pending, a 100-byte piece is taken as 4, 64 and 32 bytes.
    const size_t n = std::min(length, kSha1BlockSize - size_t(context->messageBlockIndex));
    std::memcpy(&context->messageBlock[context->messageBlockIndex], message, n);
    context->messageBlockIndex += int(n);
    message += n;
    length -= n;
    if (context->messageBlockIndex == int(kSha1BlockSize)) ProcessBlock(context);
  }
  return kSha1Success;
}

int Sha1ResultDigest(Sha1Context* context, uint8_t digest[kSha1DigestSize]) {
  if (context == nullptr || digest == nullptr) return kSha1Null;
  if (context->corrupted) return context->corrupted;
  // Padding happens once; a repeated call reads the same digest again from the chaining values.
  if (!context->computed) {
    PadMessage(context);
    SecureWipe(context->messageBlock, sizeof context->messageBlock);
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->computed = 1;
  }
  // Byte 5 comes from word 1 shifted right by 16, its second byte from the top.
  for (size_t i = 0; i < kSha1DigestSize; ++i)
    digest[i] = uint8_t(context->intermediate[i / 4] >> (8 * (3 - i % 4)));
  return kSha1Success;
}

}  // namespace tamsolib
