// The CCM core (M = 8, L = 2) on the AES instructions. The CBC-MAC is one
// serial chain, a block at a time; the counter block each data block needs
// next is encrypted in the same pass as the MAC block before it, so the two
// chains share the pipeline and a block costs about one cipher's latency.
// The first pass takes B0, A0 (the MIC's keystream) and A1 together.
#include <cstring>

#include "driver/mac/crypto/crypto_aes_engines.h"
#include "driver/mac/crypto/crypto_aes_ni_rounds.h"

#ifdef TAMSO_HAS_AES_NI

namespace {

constexpr size_t kBlock = kAesBlockSize;
constexpr size_t kNonceLength = 13;
constexpr size_t kMicLength = 8;
constexpr uint8_t kAdataFlag = 0x40;
constexpr uint8_t kB0Flags = ((kMicLength - 2) / 2) << 3 | 1;  // M = 8, L = 2
constexpr uint8_t kCounterFlags = 1;                             // L - 1
constexpr size_t kFirstAadBytes = kBlock - 2;  // after the 2-byte AAD length

// 16 bytes of ones then 16 of zeros: loading at 16 - n keeps the first n bytes.
alignas(16) constexpr uint8_t kKeepMask[2 * kBlock] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

#define TAMSO_CCM_TARGET __attribute__((target("aes,sse4.1")))

TAMSO_CCM_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

TAMSO_CCM_TARGET inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Counter block A_i: the counter field (bytes 14 and 15, big-endian) set in A0.
TAMSO_CCM_TARGET inline __m128i CounterBlock(__m128i a0, unsigned index) {
  return _mm_insert_epi16(a0, static_cast<int>(__builtin_bswap16(static_cast<uint16_t>(index))), 7);
}

// Up to 16 bytes, zero-padded to a block.
TAMSO_CCM_TARGET inline __m128i LoadPartial(const uint8_t* p, size_t n) {
  alignas(16) uint8_t block[kBlock] = {};
  std::memcpy(block, p, n);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(block));
}

template <int Rounds, bool Decrypt>
TAMSO_CCM_TARGET void Ccm(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                          size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                          uint8_t* tag) {
  aes_ni::RoundKeys<Rounds> keys;
  aes_ni::LoadRoundKeys(aes->EncryptionKeys, keys);

  alignas(16) uint8_t block[kBlock];
  block[0] = static_cast<uint8_t>((aadLength ? kAdataFlag : 0) | kB0Flags);
  std::memcpy(block + 1, nonce, kNonceLength);
  block[14] = static_cast<uint8_t>(length >> 8);
  block[15] = static_cast<uint8_t>(length);
  __m128i mac = Load(block);
  block[0] = kCounterFlags;
  block[14] = block[15] = 0;
  const __m128i a0 = Load(block);
  __m128i micKeystream = a0;
  __m128i keystream = CounterBlock(a0, 1);
  aes_ni::Encrypt3(keys, mac, micKeystream, keystream);

  if (aadLength) {
    // The AAD with its 2-byte length in front, in zero-padded blocks.
    const size_t first = aadLength < kFirstAadBytes ? aadLength : kFirstAadBytes;
    std::memset(block, 0, sizeof block);
    block[0] = static_cast<uint8_t>(aadLength >> 8);
    block[1] = static_cast<uint8_t>(aadLength);
    std::memcpy(block + 2, aad, first);
    mac = _mm_xor_si128(mac, Load(block));
    aes_ni::Encrypt1(keys, mac);
    for (size_t taken = first; taken < aadLength; taken += kBlock) {
      const size_t n = aadLength - taken < kBlock ? aadLength - taken : kBlock;
      mac = _mm_xor_si128(mac, n == kBlock ? Load(aad + taken) : LoadPartial(aad + taken, n));
      aes_ni::Encrypt1(keys, mac);
    }
  }

  // Every block that has another after it: its MAC step and the next
  // block's keystream in one pass.
  size_t offset = 0;
  unsigned index = 1;
  for (; length - offset > kBlock; offset += kBlock) {
    const __m128i data = Load(in + offset);
    const __m128i result = _mm_xor_si128(data, keystream);
    Store(out + offset, result);
    mac = _mm_xor_si128(mac, Decrypt ? result : data);
    keystream = CounterBlock(a0, ++index);
    aes_ni::Encrypt2(keys, mac, keystream);
  }
  if (offset < length) {  // the last block, whole or partial
    const size_t n = length - offset;
    alignas(16) uint8_t last[kBlock] = {};
    std::memcpy(last, in + offset, n);
    const __m128i data = Load(last);
    const __m128i result = _mm_xor_si128(data, keystream);
    Store(last, result);
    std::memcpy(out + offset, last, n);
    const __m128i plain = Decrypt ? _mm_and_si128(result, Load(kKeepMask + kBlock - n)) : data;
    mac = _mm_xor_si128(mac, plain);
    aes_ni::Encrypt1(keys, mac);
  }

  Store(block, _mm_xor_si128(mac, micKeystream));
  std::memcpy(tag, block, kMicLength);
}

template <int Rounds>
void CcmFor(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad, size_t aadLength,
            const uint8_t* in, uint8_t* out, size_t length, bool decrypt, uint8_t* tag) {
  if (decrypt)
    Ccm<Rounds, true>(aes, nonce, aad, aadLength, in, out, length, tag);
  else
    Ccm<Rounds, false>(aes, nonce, aad, aadLength, in, out, length, tag);
}

}  // namespace

void SecCcmProcessAesNi(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                        size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                        bool decrypt, uint8_t* tag) {
  switch (aes->Rounds) {
    case aes_ni::kRounds128:
      return CcmFor<aes_ni::kRounds128>(aes, nonce, aad, aadLength, in, out, length, decrypt, tag);
    case aes_ni::kRounds192:
      return CcmFor<aes_ni::kRounds192>(aes, nonce, aad, aadLength, in, out, length, decrypt, tag);
    default:
      return CcmFor<aes_ni::kRounds256>(aes, nonce, aad, aadLength, in, out, length, decrypt, tag);
  }
}

#else

void SecCcmProcessAesNi(const AesContext* aes, const uint8_t* nonce, const uint8_t* aad,
                        size_t aadLength, const uint8_t* in, uint8_t* out, size_t length,
                        bool decrypt, uint8_t* tag) {
  SecCcmProcessPortable(aes, nonce, aad, aadLength, in, out, length, decrypt, tag);
}

#endif
