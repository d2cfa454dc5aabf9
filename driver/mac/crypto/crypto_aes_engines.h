// The two engines behind crypto_aes and the CCM core of crypto_ccmp: the
// portable table code, and the AES instructions of x86 processors (AES-NI),
// detected when the driver first needs them and used when present. Both
// read the same AesContext, so a key is expanded once whichever runs. The
// public calls pick the engine; these are for the callers that must name one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/mac/crypto/crypto_aes.h"

// True when this processor has the AES instructions and SSE4.1 (always
// false on other architectures). Asked once; the answer is kept.
bool SecAesNiAvailable();

// Single blocks through the round tables.
void SecAesPortableEncryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context);
void SecAesPortableDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context);

// Single blocks through the AES instructions; only when SecAesNiAvailable().
void SecAesNiEncryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context);
void SecAesNiDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context);

// The two CCM cores (M = 8, L = 2): CBC-MAC and counter mode over `length`
// bytes (`out` may equal `in`), `tag` receiving the encrypted 8-byte MIC.
// The caller has checked the data and AAD lengths. The AES-NI core runs the
// counter and MAC chains side by side; only when SecAesNiAvailable().
void SecCcmProcessPortable(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                           size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                           bool decrypt, uint8_t* tag);
void SecCcmProcessAesNi(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                        size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                        bool decrypt, uint8_t* tag);
