// Tamsolib's exports of the pass-phrase key derivations, under the names the
// utility and the profile code look up.
#include <cstdint>

#include "adapterlib/crypto/key_derivation.h"

extern "C" {

__attribute__((visibility("default"))) int ZX_PasswordHash(const char* passphrase, int passphraseLength,
                                                           const unsigned char* ssid, int ssidLength,
                                                           unsigned char* out) {
  return tamsolib::WpaPassphraseHash(passphrase, passphraseLength, ssid, ssidLength, out);
}

__attribute__((visibility("default"))) uint32_t ZX_Passphrase64(const char* passphrase, unsigned char* out) {
  return tamsolib::WepKeysFromPassphrase40(passphrase, out);
}

// The phrase buffer is only read.
__attribute__((visibility("default"))) void ZX_Passphrase128(char* passphrase, unsigned char* out) {
  tamsolib::WepKeyFromPassphrase104(passphrase, out);
}

}  // extern "C"
