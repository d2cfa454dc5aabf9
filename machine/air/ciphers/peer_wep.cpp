// WEP of the scripted peers (see peer_wep.h).
#include "machine/air/ciphers/peer_wep.h"

#include <zlib.h>

#include <charconv>
#include <utility>

namespace machine::air {

// The first loop below is the key schedule, which permutes s by the key repeated over all 256
// places; the second makes one key stream byte for each data byte. As the stream is XORed in, the
// same call with the same key both encrypts and decrypts.
void Rc4Apply(std::span<const uint8_t> key, std::span<uint8_t> data) {
  uint8_t s[256];
  for (unsigned i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  // Without this return the modulo below would divide by zero; an empty key leaves the data
  // unchanged.
  if (key.empty()) return;
  for (unsigned i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + key[i % key.size()]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  unsigned i = 0, j = 0;
  for (uint8_t& byte : data) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    byte ^= s[(s[i] + s[j]) & 0xFF];
  }
}

namespace {

uint32_t Crc32(std::span<const uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

// The IV goes before the key: a 5-byte key gives an 8-byte seed, a 13-byte key 16 bytes.
std::vector<uint8_t> SeedOf(const uint8_t iv[3], std::span<const uint8_t> key) {
  std::vector<uint8_t> seed;
  seed.reserve(3 + key.size());
  for (int i = 0; i < 3; ++i) seed.push_back(iv[i]);
  for (uint8_t b : key) seed.push_back(b);
  return seed;
}

}  // namespace

std::vector<uint8_t> WepEncrypt(std::span<const uint8_t> key, uint32_t iv, unsigned keyIndex,
                                std::span<const uint8_t> plain) {
  // Low byte first, so 0x123456 is sent as 56 34 12; bits 24-31 of the IV are dropped.
  const uint8_t ivBytes[3] = {static_cast<uint8_t>(iv), static_cast<uint8_t>(iv >> 8),
                              static_cast<uint8_t>(iv >> 16)};
  std::vector<uint8_t> body(ivBytes, ivBytes + 3);
  body.push_back(static_cast<uint8_t>((keyIndex & 3) << 6));
  std::vector<uint8_t> sealed(plain.begin(), plain.end());
  // Taken over the plaintext and appended before the RC4 call, so that the ICV is encrypted in the
  // same key stream as the data.
  const uint32_t icv = Crc32(plain);
  for (int i = 0; i < 4; ++i) sealed.push_back(static_cast<uint8_t>(icv >> (8 * i)));
  Rc4Apply(SeedOf(ivBytes, key), sealed);
  body.insert(body.end(), sealed.begin(), sealed.end());
  return body;
}

std::optional<WepPlain> WepDecrypt(const std::vector<uint8_t> (&keys)[4],
                                   std::span<const uint8_t> body) {
  // At least 4 bytes then remain after the IV and key byte, so the subtraction for n cannot wrap.
  // Exactly 8 bytes can open to empty data.
  if (body.size() < 8) return std::nullopt;
  WepPlain plain;
  plain.keyIndex = body[3] >> 6;
  const std::vector<uint8_t>& key = keys[plain.keyIndex];
  if (key.empty()) return std::nullopt;
  std::vector<uint8_t> data(body.begin() + 4, body.end());
  Rc4Apply(SeedOf(body.data(), key), data);
  const size_t n = data.size() - 4;
  uint32_t icv = 0;
  for (int i = 0; i < 4; ++i) icv |= static_cast<uint32_t>(data[n + i]) << (8 * i);
  data.resize(n);
  if (Crc32(data) != icv) return std::nullopt;
  plain.data = std::move(data);
  return plain;
}

std::optional<std::vector<uint8_t>> ParseWepKey(std::string_view text) {
  if (text.size() == 5 || text.size() == 13) return std::vector<uint8_t>(text.begin(), text.end());
  if (text.size() != 10 && text.size() != 26) return std::nullopt;
  std::vector<uint8_t> key;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint8_t b = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, b, 16);
    // A pair such as "4g" parses as 4 without an error but stops a character early, which only the
    // end check catches.
    if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
    key.push_back(b);
  }
  return key;
}

}  // namespace machine::air
