// CKIP, the WEP variant of cipher code 5: the per-packet key permutation
// (the RC4 seed from key, DS bits and IV through the TKIP S-box function),
// WEP encapsulation and decapsulation under that seed, and the CKIP MIC
// (CMIC): a sum of message words times AES counter-mode keystream words,
// reduced modulo 2^32 + 15, over an MSDU that carries the CKIP SNAP header,
// the MIC and a sequence number in front of its EtherType.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/mac/crypto/crypto_aes.h"

inline constexpr size_t kCkipKeyLength = 16;
inline constexpr size_t kCkipIvLength = 3;
inline constexpr size_t kCkipIvHeaderLength = 4;  // IV and the key-id byte
inline constexpr uint8_t kCkipSnapHeader[8] = {0xAA, 0xAA, 0x03, 0x00, 0x40, 0x96, 0x00, 0x02};
inline constexpr size_t kCkipSnapLength = sizeof kCkipSnapHeader;
inline constexpr size_t kCkipMicLength = 4;
inline constexpr size_t kCkipSequenceLength = 4;
// SNAP header, MIC and sequence number: the bytes before the EtherType.
inline constexpr size_t kCkipMicHeaderLength = kCkipSnapLength + kCkipMicLength + kCkipSequenceLength;
inline constexpr size_t kLlcSnapPrefixLength = 6;  // AA AA 03 and the OUI, before the EtherType
// The body grows by this much when the MIC header replaces the LLC/SNAP prefix.
inline constexpr size_t kCkipMicGrowth = kCkipMicHeaderLength - kLlcSnapPrefixLength;
inline constexpr uint32_t kCkipSequenceStep = 2;

// The 16-byte RC4 key of a packet from the 16-byte CKIP key, the frame's DS
// bits (frame-control byte 1 & 3) and the 3-byte IV.
void SecCkipKeyPermute(uint8_t* rc4Key, const uint8_t* key, uint8_t dsBits, const uint8_t* iv);

// Encrypts `length` payload bytes in place and appends the encrypted ICV
// (the payload buffer must have 4 bytes of room). The 4-byte IV header sits
// right before the payload; the DS bits come from `frame`'s frame control.
void SecCkipEncapsulate(const uint8_t* key, const uint8_t* frame, uint8_t* payload, size_t length);

// Decrypts in place everything of a `length`-byte frame after the IV header
// at `ivOffset`; TRUE when the CRC-32 of all but the last four decrypted
// bytes equals them. Refuses (FALSE, nothing changed) a frame too short for
// the IV header and the ICV.
[[nodiscard]] bool SecCkipDecapsulate(const uint8_t* key, uint8_t* frame, size_t ivOffset,
                                      size_t length);

// The receive entry point: the IV header after a 24-byte MAC header, or a
// 30-byte one with both DS bits set.
[[nodiscard]] bool SecCkipDecrypt(const uint8_t* key, uint8_t* frame, size_t length);

// The CMIC over `body` (n bytes from the CKIP SNAP header on, MIC field
// included) between `da` and `sa`, with the keystream of `aes`; the 4-byte
// MIC most significant byte first. FALSE for a body shorter than the MIC
// header or one that does not begin with the CKIP SNAP header.
[[nodiscard]] bool SecCkipComputeMic(const AesContext* aes, const uint8_t* da, const uint8_t* sa,
                                     const uint8_t* body, size_t n, uint8_t* mic);

// The transmit MIC encapsulation: `body` (`length` bytes, a 6-byte LLC/SNAP
// prefix, the EtherType and the data) rebuilt into `out` (length + 10 bytes)
// as CKIP SNAP header, MIC, sequence number (most significant byte first),
// EtherType and data; the sequence number then grows by 2. Returns the new
// length, or 0 (nothing written) for a body shorter than the prefix.
size_t SecCkipInsertMic(const AesContext* aes, const uint8_t* da, const uint8_t* sa,
                        const uint8_t* body, size_t length, uint32_t* sequence, uint8_t* out);

// The receive MIC check of a decrypted frame held flat: MAC header (24
// bytes, 30 with both DS bits), IV header, body from the SNAP header (ICV
// removed), `length` bytes in all. DA and SA are taken by the DS bits. TRUE
// when the MIC field equals the CMIC of the body; FALSE for a frame too
// short or a body the CMIC refuses.
[[nodiscard]] bool SecCkipVerifyMic(const AesContext* aes, const uint8_t* frame, size_t length);
