// Keys from pass phrases: the WPA pre-shared key (PBKDF2 with HMAC-SHA1 over
// the SSID, 4,096 iterations), four 40-bit WEP keys by the folding generator
// and one 104-bit WEP key by MD5 of the repeated phrase.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsolib {

inline constexpr int kWpaPassphraseMax = 63;
inline constexpr int kSsidMax = 32;
inline constexpr size_t kWpaPassphraseHashSize = 40;  // the PSK is the first 32 bytes
inline constexpr size_t kWep40OutputSize = 53;        // keys at 0, 16, 32 and 48, 5 bytes each
inline constexpr size_t kWep104OutputSize = 16;       // the key is the first 13 bytes

// One 20-byte block of PBKDF2 (the function F): U1 = HMAC(phrase, salt ||
// index as 4 bytes, most significant first), then each U over the last,
// all XORed together.
void Pbkdf2Sha1Block(const uint8_t* passphrase, int passphraseLength, const uint8_t* salt,
                     uint32_t saltLength, int iterations, int blockIndex, uint8_t out[20]);

// 1 with the 40 bytes written; 0, writing nothing, for a phrase over 63
// bytes or an SSID over 32.
int WpaPassphraseHash(const char* passphrase, int passphraseLength, const uint8_t* ssid,
                      int ssidLength, uint8_t out[kWpaPassphraseHashSize]);

// Writes bytes 0-4, 16-20, 32-36 and 48-52 of out and returns the
// generator's last state; an empty phrase returns 0 and writes nothing.
uint32_t WepKeysFromPassphrase40(const char* passphrase, uint8_t* out);

// MD5 over the phrase repeated to 64 bytes (a phrase of 64 or more
// characters: its first 64). The phrase is read, never written; an empty
// phrase writes nothing.
void WepKeyFromPassphrase104(const char* passphrase, uint8_t out[kWep104OutputSize]);

}  // namespace tamsolib
