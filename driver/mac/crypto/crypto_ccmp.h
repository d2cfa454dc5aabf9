// CCMP of IEEE 802.11: AES-128 in CCM mode with an 8-byte MIC and a 2-byte
// length field (first CBC-MAC block flags 0x59), the 13-byte nonce (priority,
// address 2, PN most significant byte first), the additional authenticated
// data built from the MAC header, and the 8-byte CCMP header.
//
// MPDU layout: MAC header (headerLength bytes), CCMP header (8), data, MIC (8).
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/mac/crypto/crypto_aes.h"
#include "driver/mac/crypto/crypto_frame.h"

inline constexpr size_t kCcmpHeaderLength = 8;
inline constexpr size_t kCcmpMicLength = 8;
inline constexpr size_t kCcmNonceLength = 13;
inline constexpr size_t kCcmLengthFieldSize = 2;  // L: data of at most 65,535 bytes
inline constexpr size_t kCcmpMaxAadLength = 30;   // with address 4 and QoS control
inline constexpr uint8_t kCcmpExtendedIvBit = 0x20;  // byte 3 of the CCMP header

inline constexpr uint32_t kCcmpEncrypt = 0;
inline constexpr uint32_t kCcmpDecrypt = 1;

// The work record of one CCMP operation, filled from the MPDU.
struct CcmpWork {
  uint32_t Direction;  // kCcmpEncrypt or kCcmpDecrypt
  uint32_t MicLength;
  uint32_t IvLength;
  uint32_t HeaderLength;
  const uint8_t* Mpdu;
  uint32_t PacketNumberLow;   // PN0-PN3
  uint32_t PacketNumberHigh;  // PN4-PN5 in bits 0-15
  uint8_t Address2[kMacAddressLength];
  uint32_t DataLength;  // bytes between the CCMP header and the MIC
};
static_assert(offsetof(CcmpWork, HeaderLength) == 12 && offsetof(CcmpWork, Mpdu) == 16);
static_assert(offsetof(CcmpWork, PacketNumberLow) == 16 + sizeof(void*));
static_assert(offsetof(CcmpWork, Address2) == 24 + sizeof(void*));
static_assert(offsetof(CcmpWork, DataLength) == 32 + sizeof(void*));
static_assert(sizeof(CcmpWork) == (sizeof(void*) == 8 ? 48 : 40));

// The CCM core with an 8-byte MIC and L = 2 over `length` bytes (`out` may
// equal `in`). Seal writes the MIC; Open is true when `mic` verifies. Both
// refuse (false) more than 65,535 data bytes or an AAD of 65,280 bytes or more.
[[nodiscard]] bool SecCcmSeal(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                              size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                              uint8_t* mic);
[[nodiscard]] bool SecCcmOpen(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                              size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                              const uint8_t* mic);

// The AAD (at most kCcmpMaxAadLength bytes) and the nonce of an MPDU with
// the MAC header `header` and packet number `pn`. Refuses (false) a header
// length shorter than its frame control asks for (address 4, QoS control).
[[nodiscard]] bool SecCcmpBuildAadNonce(const uint8_t* header, size_t headerLength, uint64_t pn,
                                        uint8_t* aad, size_t* aadLength, uint8_t* nonce);

// The CCMP header PN0, PN1, 0, key index << 6 | 0x20, PN2-PN5, and the PN
// read back from it (bytes 0, 1, 4, 5, 6, 7).
void SecCcmpWriteHeader(uint8_t* ccmpHeader, uint64_t pn, uint8_t keyIndex);
uint64_t SecCcmpReadPn(const uint8_t* ccmpHeader);

// Encrypts the data of an MPDU in place and appends the MIC. `mpduLength`
// counts header, CCMP header and plaintext; the buffer must hold 8 more
// bytes. The caller writes the CCMP header with the same PN. Refuses
// (false, nothing changed) a malformed header or a length below header + 8.
[[nodiscard]] bool SecCcmpEncrypt(const AesContext* aes, uint8_t* mpdu, size_t headerLength,
                                  size_t mpduLength, uint64_t pn);

// Decrypts a received MPDU of `mpduLength` bytes (MIC included) with the PN
// of its CCMP header; `out` receives the mpduLength - headerLength - 16 data
// bytes (it may be mpdu + headerLength + 8). True when the MIC verifies;
// false on a mismatch and, with nothing written, for an MPDU shorter than
// header + CCMP header + MIC or a malformed header.
[[nodiscard]] bool SecCcmpDecrypt(const AesContext* aes, const uint8_t* mpdu, size_t headerLength,
                                  size_t mpduLength, uint8_t* out);
