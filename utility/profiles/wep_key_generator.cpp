// The WEP keys from a pass phrase; see wep_key_generator.h.
#include "utility/profiles/wep_key_generator.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kExpanded = 64;
constexpr int kKey128Bytes = 13;
constexpr int kKey64Bytes = 5;
constexpr int kKeys64 = 4;

void WriteHex(const uint8_t* bytes, int count, char* text) {
  for (int i = 0; i < count; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  text[2 * count] = '\0';
}

}  // namespace

BOOL CWepKeyGenerator::MakeKey128(const char* passPhrase, char* text) const {
  uint8_t expanded[kExpanded] = {};
  const size_t length = std::strlen(passPhrase);
  if (length > 0)
    for (size_t i = 0; i < kExpanded; ++i) expanded[i] = static_cast<uint8_t>(passPhrase[i % length]);
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_Digest(expanded, sizeof expanded, digest, &digestLength, EVP_md5(), nullptr);
  WriteHex(digest, kKey128Bytes, text);
  return TRUE;
}

BOOL CWepKeyGenerator::MakeKey64(const char* passPhrase, char* text, int keyIndex) const {
  // Each character is taken as a signed byte and widened with its sign
  // before it is shifted into place, so a character from 0x80 upward also
  // flips every bit above its own byte (the adapter library's byte-wise
  // seed differs there; ASCII pass phrases give the same keys in both).
  uint32_t x = 0;
  for (size_t i = 0; passPhrase[i] != '\0'; ++i) {
    const auto widened = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(passPhrase[i])));
    x ^= widened << (8 * (i % 4));
  }
  uint8_t keys[kKeys64 * kKey64Bytes];
  for (uint8_t& byte : keys) {
    x = x * 214013u + 2531011u;
    byte = static_cast<uint8_t>(x >> 16);
  }
  const int key = keyIndex >= 0 && keyIndex < kKeys64 - 1 ? keyIndex : kKeys64 - 1;
  WriteHex(keys + key * kKey64Bytes, kKey64Bytes, text);
  return TRUE;
}
