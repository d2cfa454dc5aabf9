// Pass-phrase key derivations; see key_derivation.h.
#include "adapterlib/crypto/key_derivation.h"

#include <cstring>

#include "adapterlib/crypto/md5.h"
#include "adapterlib/crypto/pbkdf2_sha1.h"
#include "adapterlib/crypto/secure_wipe.h"

namespace tamsolib {

void Pbkdf2Sha1Block(const uint8_t* passphrase, int passphraseLength, const uint8_t* salt,
                     uint32_t saltLength, int iterations, int blockIndex, uint8_t out[20]) {
  // Asks for a single lane, so out receives exactly 20 bytes.
  Pbkdf2Sha1Blocks(Sha1BestEngine(), passphrase, passphraseLength > 0 ? size_t(passphraseLength) : 0, salt,
                   saltLength, iterations, blockIndex, 1, out);
}

int WpaPassphraseHash(const char* passphrase, int passphraseLength, const uint8_t* ssid,
                      int ssidLength, uint8_t out[kWpaPassphraseHashSize]) {
  // Only the upper limits are refused; a length of zero or less goes on as an empty input.
  if (passphraseLength > kWpaPassphraseMax || ssidLength > kSsidMax) return 0;
  // Blocks 1 and 2 side by side.
  Pbkdf2Sha1Blocks(Sha1BestEngine(), reinterpret_cast<const uint8_t*>(passphrase),
                   passphraseLength > 0 ? size_t(passphraseLength) : 0, ssid,
                   ssidLength > 0 ? size_t(ssidLength) : 0, 4096, 1, 2, out);
  return 1;
}

uint32_t WepKeysFromPassphrase40(const char* passphrase, uint8_t* out) {
  if (passphrase == nullptr || passphrase[0] == '\0') return 0;
  uint8_t folded[4] = {};
  // Characters four apart are XORed together: for "abcde" the first byte is 0x61 ^ 0x65 = 0x04,
  // giving a start state of 0x64636204.
  for (size_t i = 0; passphrase[i] != '\0'; ++i) folded[i % 4] ^= uint8_t(passphrase[i]);
  uint32_t state = uint32_t(folded[0]) | uint32_t(folded[1]) << 8 | uint32_t(folded[2]) << 16 |
                   uint32_t(folded[3]) << 24;
  for (int key = 0; key < 4; ++key) {
    for (int j = 0; j < 5; ++j) {
      // Unsigned arithmetic wraps modulo 2^32, and each step yields bits 16 to 23 as a key byte.
      // Keys start 16 bytes apart, so the last write is out[52].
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
  // Also keeps the modulo below from dividing by zero.
  if (length == 0) return;
  uint8_t repeated[64];
  // The phrase "abc" fills the 64 bytes with 21 whole copies and one more 'a'.
  for (size_t i = 0; i < sizeof repeated; ++i) repeated[i] = uint8_t(passphrase[i % length]);
  Md5Context md5;
  Md5Init(&md5);
  Md5Update(&md5, repeated, sizeof repeated);
  Md5Final(out, &md5);
  SecureWipe(repeated, sizeof repeated);
}

}  // namespace tamsolib
