// WEP as the scripted peers use it: RC4 keyed with the 3-byte IV followed
// by the 40- or 104-bit key, the 4-byte ICV (CRC-32 of the plaintext,
// little-endian) encrypted behind the data. A protected frame body is the
// IV, a byte with the key index in bits 6-7, then the encrypted data and
// ICV. The machine's own code (RC4 here, CRC-32 from zlib), independent of
// the driver's ciphers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace machine::air {

// RC4's key stream XORed into `data` in place.
void Rc4Apply(std::span<const uint8_t> key, std::span<uint8_t> data);

// The protected body of `plain` under the key with the IV and key index.
std::vector<uint8_t> WepEncrypt(std::span<const uint8_t> key, uint32_t iv, unsigned keyIndex,
                                std::span<const uint8_t> plain);

struct WepPlain {
  unsigned keyIndex = 0;
  std::vector<uint8_t> data;
};
// The plaintext of a protected body decrypted with the key the body's key
// index names (`keys[index]`, empty: no such key); nothing when the body is
// shorter than IV, key byte and ICV, no key is set for its index, or the
// ICV does not match.
std::optional<WepPlain> WepDecrypt(const std::vector<uint8_t> (&keys)[4],
                                   std::span<const uint8_t> body);

// A WEP key from its text: 5 or 13 characters taken as bytes, or 10 or 26
// hexadecimal digits; nothing for anything else.
std::optional<std::vector<uint8_t>> ParseWepKey(std::string_view text);

}  // namespace machine::air
