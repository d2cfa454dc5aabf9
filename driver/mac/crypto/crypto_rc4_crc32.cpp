// RC4 with the CRC-32 beside it: the engine choice and the portable form.
#include "driver/mac/crypto/crypto_rc4_crc32.h"

#include "driver/mac/crypto/crypto_crc32_engines.h"

uint32_t SecRc4CryptCrc32(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length,
                          uint32_t crcState, bool crcOfOutput) {
  if (length >= kCrc32ClmulMinimum && SecClmulAvailable())
    return SecRc4CryptCrc32Clmul(state, out, in, length, crcState, crcOfOutput);
  return SecRc4CryptCrc32Portable(state, out, in, length, crcState, crcOfOutput);
}

uint32_t SecRc4CryptCrc32Portable(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length,
                                  uint32_t crcState, bool crcOfOutput) {
  // The input's CRC is taken before the keystream overwrites it, as `out`
  // may be `in`.
  if (!crcOfOutput) crcState = SecCrc32UpdatePortable(crcState, in, length);
  SecRc4Crypt(state, out, in, length);
  if (crcOfOutput) crcState = SecCrc32UpdatePortable(crcState, out, length);
  return crcState;
}
