// HMAC-SHA1; see hmac_sha1.h.
#include "adapterlib/crypto/hmac_sha1.h"

#include <cstring>

#include "adapterlib/crypto/secure_wipe.h"

namespace tamsolib {

void HmacSha1Begin(HmacSha1Context* context, const uint8_t* key, size_t keyLength) {
  // A key longer than a block is replaced by its digest; the key is then
  // zero-padded to one block.
  uint8_t block[kSha1BlockSize] = {};
  // A 65-byte key becomes its 20-byte digest followed by 44 zero bytes, while a 64-byte key is
  // used as it stands.
  if (keyLength > kSha1BlockSize) {
    Sha1Context hashed;
    Sha1Reset(&hashed);
    Sha1Input(&hashed, key, keyLength);
    Sha1ResultDigest(&hashed, block);
    SecureWipe(&hashed, sizeof hashed);
  } else if (keyLength > 0) {
    std::memcpy(block, key, keyLength);
  }
  uint8_t innerPad[kSha1BlockSize], outerPad[kSha1BlockSize];
  for (size_t i = 0; i < kSha1BlockSize; ++i) {
    innerPad[i] = block[i] ^ 0x36;
    outerPad[i] = block[i] ^ 0x5C;
  }
  // Each pad fills exactly one block, so both hashes have already compressed it and hold no
  // pending bytes; PBKDF2 reads their chaining values in that state.
  Sha1Reset(&context->inner);
  Sha1Input(&context->inner, innerPad, sizeof innerPad);
  Sha1Reset(&context->outer);
  Sha1Input(&context->outer, outerPad, sizeof outerPad);
  SecureWipe(block, sizeof block);
  SecureWipe(innerPad, sizeof innerPad);
  SecureWipe(outerPad, sizeof outerPad);
}

void HmacSha1Add(HmacSha1Context* context, const uint8_t* text, size_t length) {
  Sha1Input(&context->inner, text, length);
}

// The tag is the outer hash over the inner digest. The context is wiped at the end, so another
// text needs a new Begin or a copy taken beforehand.
void HmacSha1End(HmacSha1Context* context, uint8_t digest[kSha1DigestSize]) {
  uint8_t innerDigest[kSha1DigestSize];
  Sha1ResultDigest(&context->inner, innerDigest);
  Sha1Input(&context->outer, innerDigest, sizeof innerDigest);
  Sha1ResultDigest(&context->outer, digest);
  SecureWipe(innerDigest, sizeof innerDigest);
  SecureWipe(context, sizeof *context);
}

void HmacSha1(const uint8_t* text, int textLength, const uint8_t* key, int keyLength,
              uint8_t digest[kSha1DigestSize]) {
  HmacSha1Context context;
  // Negative lengths count as empty; cast unchecked, they would become huge sizes.
  HmacSha1Begin(&context, key, keyLength > 0 ? size_t(keyLength) : 0);
  if (textLength > 0) HmacSha1Add(&context, text, size_t(textLength));
  HmacSha1End(&context, digest);
}

}  // namespace tamsolib
