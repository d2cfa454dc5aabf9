// TKIP key mixing (phases 1 and 2), the TKIP IV header, and the adapter-key
// mixing.
#include "driver/mac/crypto/crypto_tkip.h"

#include <array>

#include "driver/mac/crypto/crypto_aes_tables.h"
#include "driver/mac/crypto/crypto_bytes.h"
#include "driver/mac/crypto/crypto_wep.h"

namespace {

// Turns a temporal key, the transmitter address and a packet counter into a 16-byte RC4 key for
// that packet. Phase 1 uses the counter's upper 32 bits, so its result holds until they change;
// phase 2 adds the lower 16. Decryption reads both parts back from the IV header, runs the two
// phases and hands the key to WEP. The adapter-key mixing is a separate derivation that shares the
// S-box and key layout.
constexpr int kPhase1Rounds = 8;

// The TKIP S-box: entry x is (2 * S(x)) << 8 | 3 * S(x) over the AES S-box S.
constexpr std::array<uint16_t, 256> BuildTkipSbox() {
  std::array<uint16_t, 256> box{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kAesTables.Sbox[x];
    // Tripling is doubling plus the value itself, so for x = 0 the S-box byte 0x63 gives 0xC6 and
    // 0xA5, stored as 0xC6A5.
    const uint8_t twice = aes_detail::Xtime(s);
    box[x] = static_cast<uint16_t>(twice << 8 | static_cast<uint8_t>(twice ^ s));
  }
  return box;
}
constexpr std::array<uint16_t, 256> kTkipSbox = BuildTkipSbox();

inline uint16_t Swap16(uint16_t v) {
  return static_cast<uint16_t>(v << 8 | v >> 8);
}

// Temporal key word n: bytes 2n (low) and 2n + 1 (high).
inline uint16_t KeyWord(const uint8_t* key, int n) {
  return SecLoadLe16(key + 2 * n);
}

}  // namespace

uint16_t SecTkipS(uint16_t x) {
  // One table serves both bytes, the high byte's entry being swapped: input 0 gives 0xC6A5 ^
  // 0xA5C6 = 0x6363.
  return static_cast<uint16_t>(kTkipSbox[x & 0xFF] ^ Swap16(kTkipSbox[x >> 8]));
}

void SecTkipPhase1(uint16_t* ttak, const uint8_t* temporalKey, const uint8_t* transmitterAddress,
                   uint32_t iv32) {
  ttak[0] = static_cast<uint16_t>(iv32);
  ttak[1] = static_cast<uint16_t>(iv32 >> 16);
  ttak[2] = SecLoadLe16(transmitterAddress);
  ttak[3] = SecLoadLe16(transmitterAddress + 2);
  ttak[4] = SecLoadLe16(transmitterAddress + 4);
  for (int i = 0; i < kPhase1Rounds; ++i) {
    const int j = i & 1;  // word offset: bytes 0/2, 4/6, 8/10, 12/14
    // Each line uses the word just updated above it, so the order is fixed. Even rounds take key
    // words 0, 2, 4, 6 and odd rounds 1, 3, 5, 7; sums wrap at 16 bits.
    ttak[0] += SecTkipS(ttak[4] ^ KeyWord(temporalKey, j));
    ttak[1] += SecTkipS(ttak[0] ^ KeyWord(temporalKey, 2 + j));
    ttak[2] += SecTkipS(ttak[1] ^ KeyWord(temporalKey, 4 + j));
    ttak[3] += SecTkipS(ttak[2] ^ KeyWord(temporalKey, 6 + j));
    ttak[4] += static_cast<uint16_t>(SecTkipS(ttak[3] ^ KeyWord(temporalKey, j)) + i);
  }
}

void SecTkipPhase2(uint8_t* rc4Key, const uint16_t* ttak, const uint8_t* temporalKey,
                   uint16_t iv16) {
  uint16_t ppk[6];
  for (size_t i = 0; i < kTkipTtakWords; ++i) ppk[i] = ttak[i];
  // The low counter half enters the mixing here, in the sixth word.
  ppk[5] = static_cast<uint16_t>(ttak[4] + iv16);
  // Index (i + 5) % 6 is the word before, so word 0 starts from word 5, which already carries
  // iv16, and the change runs through all six.
  for (int i = 0; i < 6; ++i)
    ppk[i] += SecTkipS(ppk[(i + 5) % 6] ^ KeyWord(temporalKey, i));
  ppk[0] += SecRotr16(ppk[5] ^ KeyWord(temporalKey, 6), 1);
  ppk[1] += SecRotr16(ppk[0] ^ KeyWord(temporalKey, 7), 1);
  for (int i = 2; i < 6; ++i) ppk[i] += SecRotr16(ppk[i - 1], 1);
  const uint8_t high = static_cast<uint8_t>(iv16 >> 8);
  // The first three bytes match those SecTkipWriteIvHeader sends for the same counter. The middle
  // one has bit 5 set and bit 7 cleared, which keeps out known weak RC4 keys: 0xFF becomes 0x7F.
  rc4Key[0] = high;
  rc4Key[1] = static_cast<uint8_t>((high | 0x20) & 0x7F);
  rc4Key[2] = static_cast<uint8_t>(iv16);
  // The cast keeps bits 1 to 8 of the XORed word.
  rc4Key[3] = static_cast<uint8_t>((ppk[5] ^ KeyWord(temporalKey, 0)) >> 1);
  for (int i = 0; i < 6; ++i) SecStoreLe16(rc4Key + 4 + 2 * i, ppk[i]);
}

void SecTkipMixKeyWpa(uint8_t* rc4Key, uint32_t iv32, uint16_t iv16,
                      const uint8_t* transmitterAddress, const uint8_t* temporalKey) {
  uint16_t ttak[kTkipTtakWords];
  SecTkipPhase1(ttak, temporalKey, transmitterAddress, iv32);
  SecTkipPhase2(rc4Key, ttak, temporalKey, iv16);
}

void SecTkipWriteIvHeader(uint8_t* ivHeader, uint64_t tsc, uint8_t keyIndex) {
  const uint8_t tsc0 = static_cast<uint8_t>(tsc);
  const uint8_t tsc1 = static_cast<uint8_t>(tsc >> 8);
  ivHeader[0] = tsc1;
  ivHeader[1] = static_cast<uint8_t>((tsc1 | 0x20) & 0x7F);
  ivHeader[2] = tsc0;
  // The shift leaves just the low two bits of the index, in bits 6 and 7.
  ivHeader[3] = static_cast<uint8_t>(keyIndex << 6 | kTkipExtendedIvBit);
  SecStoreLe32(ivHeader + 4, static_cast<uint32_t>(tsc >> 16));
}

uint16_t SecTkipIv16(const uint8_t* ivHeader) {
  // Byte 1 is derived from byte 0 and is skipped: 0x12, 0x32, 0x34 gives 0x1234.
  return static_cast<uint16_t>(ivHeader[0] << 8 | ivHeader[2]);
}

uint32_t SecTkipIv32(const uint8_t* ivHeader) {
  return SecLoadLe32(ivHeader + 4);
}

bool SecTkipDecryptMpdu(const uint8_t* temporalKey, const uint8_t* mpdu, size_t headerLength,
                        size_t mpduLength, uint8_t* out) {
  // The minimum header length keeps the transmitter address inside the frame; the second test
  // leaves room for at least the ICV, so an empty body passes.
  if (headerLength < kMacHeaderLength ||
      mpduLength < headerLength + kTkipIvHeaderLength + kWepIcvLength)
    return false;
  const uint8_t* ivHeader = mpdu + headerLength;
  uint8_t rc4Key[kTkipRc4KeyLength];
  SecTkipMixKeyWpa(rc4Key, SecTkipIv32(ivHeader), SecTkipIv16(ivHeader), mpdu + kMacAddress2Offset,
                   temporalKey);
  const size_t bodyOffset = headerLength + kTkipIvHeaderLength;
  return SecWepDecrypt(rc4Key, sizeof rc4Key, mpdu + bodyOffset, mpduLength - bodyOffset, out);
}

void SecTkipMixKey(uint8_t* rc4Key, AdapterKeyMixScratch* scratch, uint16_t iv16,
                   const uint8_t* transmitterAddress, const uint8_t* key) {
  const uint16_t a[3] = {SecLoadLe16(transmitterAddress), SecLoadLe16(transmitterAddress + 2),
                         SecLoadLe16(transmitterAddress + 4)};
  // Phase A, P7 down to P0: Pk = S(Kk ^ Pk+1 ^ A[(8 - k) mod 3]), P8 = 0.
  uint16_t* p = scratch->P;
  uint16_t next = 0;
  for (int k = 7; k >= 0; --k) {
    // The address words are taken in the order 1, 2, 0 from k = 7 down.
    p[k] = SecTkipS(static_cast<uint16_t>(KeyWord(key, k) ^ next ^ a[(8 - k) % 3]));
    next = p[k];
  }
  // Phase B: each Q feeds the next S input; Qi = S(a ^ Pi) ^ previous S output.
  uint16_t* q = scratch->Q;
  uint16_t input = iv16, previous = 0;
  for (int i = 0; i < 8; ++i) {
    const uint16_t t = SecTkipS(input ^ p[i]);
    // Q0 is the plain S output, as previous starts at 0; Q1 is S(Q0 ^ P1) ^ S(iv16 ^ P0).
    q[i] = t ^ previous;
    input = q[i];
    previous = t;
  }
  // R7 ... R1: r = rotl1(r) + Qi starting from P0.
  uint16_t r[8] = {};
  uint16_t value = p[0];
  // Q0 is not added here; it acts through the later Q values.
  for (int i = 7; i >= 1; --i) {
    value = static_cast<uint16_t>(SecRotl16(value, 1) + q[i]);
    r[i] = value;
  }
  const uint8_t high = static_cast<uint8_t>(iv16 >> 8);
  rc4Key[0] = high;
  // Gives the same byte as the phase 2 formula: bits 7 and 5 are cleared, then bit 5 is set.
  rc4Key[1] = static_cast<uint8_t>((high & 0x5F) | 0x20);
  rc4Key[2] = static_cast<uint8_t>(iv16);
  rc4Key[3] = static_cast<uint8_t>(r[1] >> 8);
  // R2 to R7 fill bytes 4 to 15; of R1 just the high byte is used, above.
  for (int i = 2; i <= 7; ++i) SecStoreLe16(rc4Key + 4 + 2 * (i - 2), r[i]);
}
