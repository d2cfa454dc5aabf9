// The machine's link-layer ciphers on whole MPDUs, for the chip's key
// table and the scripted peers: WEP (RC4 of peer_wep.h, zlib's CRC-32),
// TKIP (the IEEE 802.11i key mixing and Michael, written here from the
// standard) and CCMP (OpenSSL's AES-128-CCM with an 8-byte MIC). They are
// the machine's own code, independent of the driver's ciphers.
//
// An MPDU to seal carries its IV behind the header already (WEP: 3 IV
// bytes and the key-id byte; TKIP: TSC1, WEP seed byte, TSC0, key-id byte
// with the extended-IV bit, TSC2-TSC5; CCMP: PN0, PN1, 0, key-id byte,
// PN2-PN5); sealing encrypts the body after it and appends the trailer
// (WEP and TKIP the 4-byte ICV, CCMP the 8-byte MIC). Opening decrypts in
// place and takes the trailer off again; it fails (the MPDU unchanged)
// when the MPDU is too short, the ICV or MIC does not match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace machine::air {

// The header length of an MPDU: 24, 30 with address 4 (ToDS and FromDS),
// 2 more for a QoS data frame; nothing when the MPDU is shorter.
std::optional<size_t> MpduHeaderLength(std::span<const uint8_t> mpdu);

uint32_t FrameCrc32(std::span<const uint8_t> data);

// TKIP: the per-packet RC4 key of the temporal key, the transmitter
// address and the 48-bit TSC (phase 1 over IV32, phase 2 over IV16).
std::array<uint8_t, 16> TkipMixKey(std::span<const uint8_t, 16> temporalKey,
                                   std::span<const uint8_t, 6> transmitter, uint64_t tsc);
// Michael over `data` with the 8-byte key.
std::array<uint8_t, 8> Michael(std::span<const uint8_t, 8> key, std::span<const uint8_t> data);
// Michael of an MSDU: destination, source, priority and three zero bytes,
// then the body.
std::array<uint8_t, 8> MsduMichael(std::span<const uint8_t, 8> key, std::span<const uint8_t, 6> da,
                                   std::span<const uint8_t, 6> sa, uint8_t priority,
                                   std::span<const uint8_t> body);

// The TSC of a TKIP extended IV and the PN of a CCMP header (8 bytes).
uint64_t TkipTscOf(std::span<const uint8_t> iv);
uint64_t CcmpPnOf(std::span<const uint8_t> iv);
// The 8-byte TKIP extended IV and CCMP header for a counter and key id.
std::array<uint8_t, 8> TkipIvFor(uint64_t tsc, unsigned keyId);
std::array<uint8_t, 8> CcmpHeaderFor(uint64_t pn, unsigned keyId);

// WEP with the key (5 or 13 bytes) after the MPDU's IV bytes.
bool WepSeal(std::vector<uint8_t>& mpdu, std::span<const uint8_t> key);
bool WepOpen(std::vector<uint8_t>& mpdu, std::span<const uint8_t> key);
// TKIP (the ICV only: Michael belongs to the MSDU) with the temporal key;
// the transmitter is address 2.
bool TkipSeal(std::vector<uint8_t>& mpdu, std::span<const uint8_t, 16> temporalKey);
bool TkipOpen(std::vector<uint8_t>& mpdu, std::span<const uint8_t, 16> temporalKey);
// CCMP with the temporal key.
bool CcmpSeal(std::vector<uint8_t>& mpdu, std::span<const uint8_t, 16> temporalKey);
bool CcmpOpen(std::vector<uint8_t>& mpdu, std::span<const uint8_t, 16> temporalKey);

}  // namespace machine::air
