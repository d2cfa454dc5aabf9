// WEP encapsulation of IEEE 802.11: RC4 under a seed (the 3-byte IV followed
// by the key) over the data and its ICV, the CRC-32 of the plaintext
// appended least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kWepIvLength = 3;
inline constexpr size_t kWepIcvLength = 4;
// Seed lengths: IV + 40-bit key, IV + 104-bit key (or a 16-byte per-packet
// key, whose first three bytes play the IV's part).
inline constexpr size_t kWepSeedLength40 = 8;
inline constexpr size_t kWepSeedLength104 = 16;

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
