// AES-OCB key set-up.
#include "driver/mac/crypto/crypto_ocb.h"

#include <cstring>

// Prepares an OCB context from one AES encryption of the zero block: repeated doubling builds the
// offset table, and one halving gives the inverse entry. Byte 0 is the most significant.
void SecGf128Double(uint8_t* block) {
  const bool carry = block[0] & 0x80;
  // Ascending order lets each byte take its right neighbour's top bit before that neighbour is
  // shifted.
  for (size_t i = 0; i + 1 < kAesBlockSize; ++i)
    block[i] = static_cast<uint8_t>(block[i] << 1 | block[i + 1] >> 7);
  block[kAesBlockSize - 1] = static_cast<uint8_t>(block[kAesBlockSize - 1] << 1);
  if (carry) block[kAesBlockSize - 1] ^= kGf128DoublingConstant;
}

void SecGf128Halve(uint8_t* block) {
  const bool carry = block[kAesBlockSize - 1] & 0x01;
  for (size_t i = kAesBlockSize - 1; i > 0; --i)
    block[i] = static_cast<uint8_t>(block[i] >> 1 | block[i - 1] << 7);
  block[0] = static_cast<uint8_t>(block[0] >> 1);
  // This undoes a doubling that wrapped: a block of 1 halves to 0x80 ... 0x43, which doubles back
  // to 1 (0x86 ^ 0x87).
  if (carry) {
    block[0] |= 0x80;
    block[kAesBlockSize - 1] ^= kGf128HalvingConstant;
  }
}

OcbContext* SecOcbInitKey(const uint8_t* key, uint32_t tagLength, OcbContext* context) {
  if (context == nullptr || tagLength == 0 || tagLength > kOcbMaxTagLength) return nullptr;
  if (!SecAesExpandKey(key, 8 * kOcbKeyLength, &context->Aes)) return nullptr;
  const uint8_t zero[kAesBlockSize] = {};
  SecAesEncryptBlock(zero, context->L[0], &context->Aes);
  for (size_t i = 1; i < kOcbOffsetTableSize; ++i) {
    std::memcpy(context->L[i], context->L[i - 1], kAesBlockSize);
    SecGf128Double(context->L[i]);
  }
  std::memcpy(context->LInverse, context->L[0], kAesBlockSize);
  SecGf128Halve(context->LInverse);
  context->TagLength = tagLength;
  return context;
}
