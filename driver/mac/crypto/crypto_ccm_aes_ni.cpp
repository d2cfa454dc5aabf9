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

// Block `index` (from 0) of `length` bytes at `p`, the last one zero-padded.
TAMSO_CCM_TARGET inline __m128i LoadBlock(const uint8_t* p, size_t index, size_t length) {
  const size_t offset = index * kBlock;
  return length - offset >= kBlock ? Load(p + offset) : LoadPartial(p + offset, length - offset);
}

TAMSO_CCM_TARGET inline void StoreBlock(uint8_t* p, size_t index, size_t length, __m128i v) {
  const size_t offset = index * kBlock;
  if (length - offset >= kBlock) {
    Store(p + offset, v);
    return;
  }
  alignas(16) uint8_t last[kBlock];
  Store(last, v);
  std::memcpy(p + offset, last, length - offset);
}

// Block `index` through its keystream into `out`; its plaintext for the
// MAC (in decryption the decrypted bytes, masked to the data in a last
// partial block).
template <bool Decrypt>
TAMSO_CCM_TARGET inline __m128i CryptBlock(const uint8_t* in, uint8_t* out, size_t index, size_t length,
                                           __m128i keystream) {
  const __m128i data = LoadBlock(in, index, length);
  const __m128i result = _mm_xor_si128(data, keystream);
  StoreBlock(out, index, length, result);
  if (!Decrypt) return data;
  const size_t left = length - index * kBlock;
  return left >= kBlock ? result : _mm_and_si128(result, Load(kKeepMask + kBlock - left));
}

// The data blocks and the tag, given the MAC so far and the keystream of
// the first two data blocks. The MAC chain runs with the first round key
// and the next block already in its state: the last round of block b
// takes K[Rounds] ^ K[0] ^ plaintext b+1 as its key, which leaves exactly
// the next block's first-round input (the round's final XOR is with its
// key), so no XOR sits on the chain between two blocks. In decryption the
// next plaintext needs its keystream before the MAC's last round, so the
// counter blocks run two ahead of the MAC: the pass of block b encrypts
// counter b + 2.
template <int Rounds, bool Decrypt>
TAMSO_CCM_TARGET void DataBlocks(const aes_ni::RoundKeys<Rounds>& keys, __m128i a0, __m128i mac,
                                 __m128i micKeystream, __m128i keystream, __m128i next,
                                 const uint8_t* in, uint8_t* out, size_t length, uint8_t* tag) {
  const size_t blocks = (length + kBlock - 1) / kBlock;
  if (blocks != 0) {
    const __m128i lastKeyBase = _mm_xor_si128(keys.K[Rounds], keys.K[0]);
    __m128i state = _mm_xor_si128(_mm_xor_si128(mac, keys.K[0]), CryptBlock<Decrypt>(in, out, 0, length, keystream));
    for (size_t b = 0; b + 1 < blocks; ++b) {
      const __m128i lastKey = _mm_xor_si128(lastKeyBase, CryptBlock<Decrypt>(in, out, b + 1, length, next));
      __m128i ahead = _mm_xor_si128(CounterBlock(a0, static_cast<unsigned>(b + 3)), keys.K[0]);
      for (int r = 1; r < Rounds; ++r) {
        state = _mm_aesenc_si128(state, keys.K[r]);
        ahead = _mm_aesenc_si128(ahead, keys.K[r]);
      }
      state = _mm_aesenclast_si128(state, lastKey);
      next = _mm_aesenclast_si128(ahead, keys.K[Rounds]);
    }
    for (int r = 1; r < Rounds; ++r) state = _mm_aesenc_si128(state, keys.K[r]);
    mac = _mm_aesenclast_si128(state, keys.K[Rounds]);
  }
  alignas(16) uint8_t block[kBlock];
  Store(block, _mm_xor_si128(mac, micKeystream));
  std::memcpy(tag, block, kMicLength);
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
    // The first AAD block's MAC step computes the second data block's
    // keystream beside it.
    __m128i next = CounterBlock(a0, 2);
    mac = _mm_xor_si128(mac, Load(block));
    aes_ni::Encrypt2(keys, mac, next);
    for (size_t taken = first; taken < aadLength; taken += kBlock) {
      const size_t n = aadLength - taken < kBlock ? aadLength - taken : kBlock;
      mac = _mm_xor_si128(mac, n == kBlock ? Load(aad + taken) : LoadPartial(aad + taken, n));
      aes_ni::Encrypt1(keys, mac);
    }
    return DataBlocks<Rounds, Decrypt>(keys, a0, mac, micKeystream, keystream, next, in, out, length, tag);
  }
  __m128i next = CounterBlock(a0, 2);
  aes_ni::Encrypt1(keys, next);
  DataBlocks<Rounds, Decrypt>(keys, a0, mac, micKeystream, keystream, next, in, out, length, tag);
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
