// WEP encrypt and decrypt with the ICV, the CRC-32 taken in the same pass
// as the keystream where the processor allows.
#include "driver/mac/crypto/crypto_wep.h"

#include <cstring>

#include "driver/mac/crypto/crypto_bytes.h"
#include "driver/mac/crypto/crypto_crc32.h"
#include "driver/mac/crypto/crypto_frame.h"
#include "driver/mac/crypto/crypto_rc4.h"
#include "driver/mac/crypto/crypto_rc4_crc32.h"

// Runs one RC4 state over the body and then straight on over the four ICV bytes, so in both
// directions the body call must come before the ICV call. Decryption takes the CRC over the
// recovered plaintext and compares it with the decrypted ICV. The MPDU entry point only builds the
// seed from the frame's IV and the key, then leaves the rest to the plain decrypt.
bool SecWepEncrypt(const uint8_t* seed, size_t seedLength, const uint8_t* data, size_t length,
                   uint8_t* out) {
  Rc4State rc4;
  if (!SecRc4Init(&rc4, seed, seedLength)) return false;
  // The ICV is the plaintext's CRC, taken as the data is encrypted (`out`
  // may be `data`).
  uint8_t icv[kWepIcvLength];
  SecStoreLe32(icv, ~SecRc4CryptCrc32(&rc4, out, data, length, kCrc32Initial, false));
  SecRc4Crypt(&rc4, out + length, icv, kWepIcvLength);
  return true;
}

bool SecWepDecrypt(const uint8_t* seed, size_t seedLength, const uint8_t* data, size_t length,
                   uint8_t* out) {
  // Keeps the subtraction below from wrapping; exactly 4 bytes means an empty body.
  if (length < kWepIcvLength) return false;
  Rc4State rc4;
  if (!SecRc4Init(&rc4, seed, seedLength)) return false;
  const size_t bodyLength = length - kWepIcvLength;
  uint8_t icv[kWepIcvLength];
  SecStoreLe32(icv, ~SecRc4CryptCrc32(&rc4, out, data, bodyLength, kCrc32Initial, true));
  SecRc4Crypt(&rc4, out + bodyLength, data + bodyLength, kWepIcvLength);
  // On a mismatch `out` already holds the decrypted bytes; only the result tells.
  return SecBytesEqualConstantTime(icv, out + bodyLength, kWepIcvLength);
}

bool SecWepDecryptMpdu(const uint8_t* key, size_t keyLength, const uint8_t* mpdu,
                       size_t headerLength, size_t mpduLength, uint8_t* out) {
  // The key limit keeps the copies inside the 16-byte seed.
  if (keyLength == 0 || keyLength > kWepMaxKeyLength || headerLength < kMacHeaderLength ||
      mpduLength < headerLength + kWepIvHeaderLength + kWepIcvLength)
    return false;
  uint8_t seed[kWepIvLength + kWepMaxKeyLength];
  std::memcpy(seed, mpdu + headerLength, kWepIvLength);
  std::memcpy(seed + kWepIvLength, key, keyLength);
  const size_t bodyOffset = headerLength + kWepIvHeaderLength;
  return SecWepDecrypt(seed, kWepIvLength + keyLength, mpdu + bodyOffset, mpduLength - bodyOffset,
                       out);
}
