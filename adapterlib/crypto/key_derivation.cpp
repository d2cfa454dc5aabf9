// Pass-phrase key derivations; see key_derivation.h.
#include "adapterlib/crypto/key_derivation.h"

#include <cstring>

#include "adapterlib/crypto/hmac_sha1.h"
#include "adapterlib/crypto/md5.h"
#include "adapterlib/crypto/secure_wipe.h"

namespace tamsolib {

void Pbkdf2Sha1Block(const uint8_t* passphrase, int passphraseLength, const uint8_t* salt,
                     uint32_t saltLength, int iterations, int blockIndex, uint8_t out[20]) {
  const size_t keyLength = passphraseLength > 0 ? size_t(passphraseLength) : 0;
  const uint8_t index[4] = {uint8_t(uint32_t(blockIndex) >> 24), uint8_t(uint32_t(blockIndex) >> 16),
                            uint8_t(uint32_t(blockIndex) >> 8), uint8_t(blockIndex)};
  // The pass phrase is the key of every HMAC: its pads are hashed once and
  // each iteration starts from a copy of that state.
  HmacSha1Context keyed;
  HmacSha1Begin(&keyed, passphrase, keyLength);
  HmacSha1Context hmac = keyed;
  if (saltLength > 0) HmacSha1Add(&hmac, salt, saltLength);
  HmacSha1Add(&hmac, index, sizeof index);
  uint8_t u[kSha1DigestSize];
  HmacSha1End(&hmac, u);
  std::memcpy(out, u, sizeof u);
  for (int j = 2; j <= iterations; ++j) {
    hmac = keyed;
    HmacSha1Add(&hmac, u, sizeof u);
    HmacSha1End(&hmac, u);
    for (size_t i = 0; i < sizeof u; ++i) out[i] ^= u[i];
  }
  SecureWipe(u, sizeof u);
  SecureWipe(&keyed, sizeof keyed);
}

int WpaPassphraseHash(const char* passphrase, int passphraseLength, const uint8_t* ssid,
                      int ssidLength, uint8_t out[kWpaPassphraseHashSize]) {
  if (passphraseLength > kWpaPassphraseMax || ssidLength > kSsidMax) return 0;
  const auto* phrase = reinterpret_cast<const uint8_t*>(passphrase);
  const uint32_t saltLength = ssidLength > 0 ? uint32_t(ssidLength) : 0;
  Pbkdf2Sha1Block(phrase, passphraseLength, ssid, saltLength, 4096, 1, out);
  Pbkdf2Sha1Block(phrase, passphraseLength, ssid, saltLength, 4096, 2, out + 20);
  return 1;
}

uint32_t WepKeysFromPassphrase40(const char* passphrase, uint8_t* out) {
  if (passphrase == nullptr || passphrase[0] == '\0') return 0;
  uint8_t folded[4] = {};
  for (size_t i = 0; passphrase[i] != '\0'; ++i) folded[i % 4] ^= uint8_t(passphrase[i]);
  uint32_t state = uint32_t(folded[0]) | uint32_t(folded[1]) << 8 | uint32_t(folded[2]) << 16 |
                   uint32_t(folded[3]) << 24;
  for (int key = 0; key < 4; ++key) {
    for (int j = 0; j < 5; ++j) {
      state = state * 214013u + 2531011u;
      out[16 * key + j] = uint8_t(state >> 16);
    }
  }
  SecureWipe(folded, sizeof folded);
  return state;
}

void WepKeyFromPassphrase104(const char* passphrase, uint8_t out[kWep104OutputSize]) {
  if (passphrase == nullptr) return;
  const size_t length = strnlen(passphrase, 64);
  if (length == 0) return;
  uint8_t repeated[64];
  for (size_t i = 0; i < sizeof repeated; ++i) repeated[i] = uint8_t(passphrase[i % length]);
  Md5Context md5;
  Md5Init(&md5);
  Md5Update(&md5, repeated, sizeof repeated);
  Md5Final(out, &md5);
  SecureWipe(repeated, sizeof repeated);
}

}  // namespace tamsolib
