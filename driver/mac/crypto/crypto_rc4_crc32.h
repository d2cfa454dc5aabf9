// RC4 with the CRC-32 of the data beside it, as WEP takes its ICV: the
// plaintext's CRC while encrypting, the decrypted bytes' CRC while
// decrypting. With the carry-less multiply both go in one pass over the
// data (each 16-byte block is folded into the CRC as its keystream is
// XORed in); the portable form takes the CRC and the keystream one after
// the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/mac/crypto/crypto_rc4.h"

// XORs the keystream into `length` bytes (`out` may equal `in`) and
// returns `crcState` (a SecCrc32Update state) continued over the input, or
// over the output when `crcOfOutput`.
uint32_t SecRc4CryptCrc32(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length,
                          uint32_t crcState, bool crcOfOutput);

// The same through a named engine; the second only when
// SecClmulAvailable().
uint32_t SecRc4CryptCrc32Portable(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length,
                                  uint32_t crcState, bool crcOfOutput);
uint32_t SecRc4CryptCrc32Clmul(Rc4State* state, uint8_t* out, const uint8_t* in, size_t length,
                               uint32_t crcState, bool crcOfOutput);
