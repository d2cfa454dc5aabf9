// The per-packet key mixings that feed WEP's RC4 with a 16-byte key:
// - the TKIP key mixing of IEEE 802.11 (phase 1: TTAK from temporal key,
//   transmitter address and IV32; phase 2: RC4 key from TTAK, temporal key
//   and IV16), with the TKIP IV header (TSC and extended IV);
// - the adapter-key mixing of this driver, used only with the adapter-wide
//   key (cipher code 1, and management frames protected under a cipher code
//   other than 0). It shares the TKIP S-box function but is not TKIP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/mac/crypto/crypto_frame.h"

inline constexpr size_t kTkipTemporalKeyLength = 16;
inline constexpr size_t kTkipRc4KeyLength = 16;
inline constexpr size_t kTkipTtakWords = 5;
inline constexpr size_t kTkipIvHeaderLength = 8;
inline constexpr uint8_t kTkipExtendedIvBit = 0x20;  // byte 3 of the IV header
inline constexpr size_t kAdapterKeyLength = 16;

// The TKIP S-box function S(x) = Sbox[low byte] ^ byte-swapped Sbox[high byte].
uint16_t SecTkipS(uint16_t x);

// Phase 1: the five TTAK words for IV32 (the upper 32 bits of the TSC).
void SecTkipPhase1(uint16_t* ttak, const uint8_t* temporalKey, const uint8_t* transmitterAddress,
                   uint32_t iv32);

// Phase 2: the 16-byte RC4 key for IV16 (the lower 16 bits of the TSC).
void SecTkipPhase2(uint8_t* rc4Key, const uint16_t* ttak, const uint8_t* temporalKey,
                   uint16_t iv16);

// Both phases: the RC4 key of the packet with TSC = IV32 << 16 | IV16.
void SecTkipMixKeyWpa(uint8_t* rc4Key, uint32_t iv32, uint16_t iv16,
                      const uint8_t* transmitterAddress, const uint8_t* temporalKey);

// The 8-byte IV header of a TKIP MPDU with the 48-bit TSC and key index:
// TSC1, (TSC1 | 0x20) & 0x7F, TSC0, key index << 6 | 0x20, TSC2 to TSC5.
void SecTkipWriteIvHeader(uint8_t* ivHeader, uint64_t tsc, uint8_t keyIndex);

// IV16 and IV32 as a receiver reads them from an IV header (bytes 0 and 2,
// and 4 to 7 little-endian).
uint16_t SecTkipIv16(const uint8_t* ivHeader);
uint32_t SecTkipIv32(const uint8_t* ivHeader);

// Decrypts a received TKIP MPDU (MAC header, 8-byte IV header, body with
// its MIC, ICV) under the temporal key: the RC4 key from address 2 and the
// TSC of the IV header, then WEP. `out` receives the mpduLength -
// headerLength - 8 bytes after the IV header (decrypted, ICV included); the
// Michael check of the reassembled MSDU is the caller's. Refuses, with
// nothing written, an MPDU shorter than header, IV header and ICV or a
// header shorter than 24 bytes.
[[nodiscard]] bool SecTkipDecryptMpdu(const uint8_t* temporalKey, const uint8_t* mpdu,
                                      size_t headerLength, size_t mpduLength, uint8_t* out);

// Work words of the adapter-key mixing: phase A (P0-P7) and phase B (Q0-Q7).
// Phase A depends only on the key and the transmitter address.
struct AdapterKeyMixScratch {
  uint16_t P[8];
  uint16_t Q[8];
};
static_assert(sizeof(AdapterKeyMixScratch) == 32);

// The adapter-key mixing: the 16-byte RC4 key from the 16-byte adapter-wide
// key, the transmitter address and IV16.
void SecTkipMixKey(uint8_t* rc4Key, AdapterKeyMixScratch* scratch, uint16_t iv16,
                   const uint8_t* transmitterAddress, const uint8_t* key);
