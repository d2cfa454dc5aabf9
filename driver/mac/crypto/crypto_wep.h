// WEP encapsulation of IEEE 802.11: RC4 under a seed (the 3-byte IV followed
// by the key) over the data and its ICV, the CRC-32 of the plaintext
// appended least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kWepIvLength = 3;
inline constexpr size_t kWepIcvLength = 4;
// Seed lengths: IV + 40-bit key, IV + 104-bit key (or a 16-byte per-packet
// key, whose first three bytes take the IV's place).
inline constexpr size_t kWepSeedLength40 = 8;
inline constexpr size_t kWepSeedLength104 = 16;
inline constexpr size_t kWepIvHeaderLength = 4;  // IV and the key-id byte
inline constexpr size_t kWepMaxKeyLength = 13;

// Encrypts `length` bytes of `data` with their ICV into `out`, which
// receives length + 4 bytes and may equal `data` (then `data` must have room
// for the ICV). Refuses (false, nothing written) a seed that RC4 refuses.
[[nodiscard]] bool SecWepEncrypt(const uint8_t* seed, size_t seedLength, const uint8_t* data,
                                 size_t length, uint8_t* out);

// Decrypts `length` bytes (body and ICV, as received) into `out` (length
// bytes; may equal `data`). True when the CRC-32 of the first length - 4
// decrypted bytes equals the last four; false for a bad ICV, for fewer than
// 4 bytes (nothing written) and for a seed that RC4 refuses.
[[nodiscard]] bool SecWepDecrypt(const uint8_t* seed, size_t seedLength, const uint8_t* data,
                                 size_t length, uint8_t* out);

// Decrypts a received WEP MPDU (MAC header, 4-byte IV header, body, ICV)
// under `key` (1 to 13 bytes; the caller picks it by the key id): the seed is
// the three IV bytes followed by the key. `out` receives the
// mpduLength - headerLength - 4 bytes after the IV header (body and ICV,
// decrypted). Refuses, with nothing written, an MPDU shorter than header, IV
// header and ICV, a header shorter than 24 bytes or a key of another length.
[[nodiscard]] bool SecWepDecryptMpdu(const uint8_t* key, size_t keyLength, const uint8_t* mpdu,
                                     size_t headerLength, size_t mpduLength, uint8_t* out);
