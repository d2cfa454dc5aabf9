// AES key expansion and single-block encryption and decryption over the
// round tables of crypto_aes_tables.h. The state is four big-endian column
// words; one table lookup per byte and round.
#include "driver/mac/crypto_aes.h"

#include "driver/mac/crypto_aes_tables.h"
#include "driver/mac/crypto_bytes.h"

namespace {

constexpr const auto& kSbox = kAesTables.Sbox;
constexpr const auto& kInverseSbox = kAesTables.InverseSbox;
constexpr const auto& kTe = kAesTables.Encrypt;
constexpr const auto& kTd = kAesTables.Decrypt;

inline uint8_t Byte(uint32_t word, int index) {  // index 0 = most significant
  return static_cast<uint8_t>(word >> (24 - 8 * index));
}

uint32_t SubWord(uint32_t w) {
  return static_cast<uint32_t>(kSbox[Byte(w, 0)]) << 24 |
         static_cast<uint32_t>(kSbox[Byte(w, 1)]) << 16 |
         static_cast<uint32_t>(kSbox[Byte(w, 2)]) << 8 | kSbox[Byte(w, 3)];
}

// InvMixColumns of one column: the decryption tables hold
// InvMixColumns(InvSubBytes(x)), so the S-box is applied first to cancel it.
uint32_t InvMixColumn(uint32_t w) {
  return kTd[0][kSbox[Byte(w, 0)]] ^ kTd[1][kSbox[Byte(w, 1)]] ^ kTd[2][kSbox[Byte(w, 2)]] ^
         kTd[3][kSbox[Byte(w, 3)]];
}

// One round over the state `s` with table set `t`: `shift` picks, for the
// output column c, the input column (c + k * shift) mod 4 of byte k (1 for
// ShiftRows, 3 for InvShiftRows).
template <int shift>
inline void Round(const uint32_t (&t)[4][256], const uint32_t* s, uint32_t* out,
                  const uint32_t* roundKey) {
  for (int c = 0; c < 4; ++c)
    out[c] = t[0][Byte(s[c], 0)] ^ t[1][Byte(s[(c + shift) & 3], 1)] ^
             t[2][Byte(s[(c + 2 * shift) & 3], 2)] ^ t[3][Byte(s[(c + 3 * shift) & 3], 3)] ^
             roundKey[c];
}

template <int shift>
inline void FinalRound(const uint8_t (&box)[256], const uint32_t* s, uint8_t* out,
                       const uint32_t* roundKey) {
  for (int c = 0; c < 4; ++c) {
    const uint32_t w = static_cast<uint32_t>(box[Byte(s[c], 0)]) << 24 |
                       static_cast<uint32_t>(box[Byte(s[(c + shift) & 3], 1)]) << 16 |
                       static_cast<uint32_t>(box[Byte(s[(c + 2 * shift) & 3], 2)]) << 8 |
                       box[Byte(s[(c + 3 * shift) & 3], 3)];
    SecStoreBe32(out + 4 * c, w ^ roundKey[c]);
  }
}

// The whole cipher in either direction: initial key addition, rounds - 1
// full rounds, the final round without (Inv)MixColumns.
template <int shift>
inline void Cipher(const uint32_t (&t)[4][256], const uint8_t (&box)[256], const uint32_t* keys,
                   uint32_t rounds, const uint8_t* in, uint8_t* out) {
  uint32_t a[4], b[4];
  for (int c = 0; c < 4; ++c) a[c] = SecLoadBe32(in + 4 * c) ^ keys[c];
  uint32_t r = 1;
  for (; r + 1 < rounds; r += 2) {
    Round<shift>(t, a, b, keys + 4 * r);
    Round<shift>(t, b, a, keys + 4 * (r + 1));
  }
  if (r < rounds) {
    Round<shift>(t, a, b, keys + 4 * r);
    for (int c = 0; c < 4; ++c) a[c] = b[c];
  }
  FinalRound<shift>(box, a, out, keys + 4 * rounds);
}

}  // namespace

bool SecAesExpandKey(const uint8_t* key, unsigned keyBits, AesContext* context) {
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) return false;
  const unsigned nk = keyBits / 32;
  const unsigned rounds = nk + 6;
  const unsigned words = 4 * (rounds + 1);
  uint32_t* w = context->EncryptionKeys;
  for (unsigned i = 0; i < nk; ++i) w[i] = SecLoadBe32(key + 4 * i);
  for (unsigned i = nk; i < words; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0)
      temp = SubWord(SecRotl32(temp, 8)) ^ kAesTables.RoundConstant[i / nk - 1];
    else if (nk > 6 && i % nk == 4)
      temp = SubWord(temp);
    w[i] = w[i - nk] ^ temp;
  }
  // Decryption schedule: round keys in reverse order, the inner ones passed
  // through InvMixColumns.
  uint32_t* d = context->DecryptionKeys;
  for (unsigned r = 0; r <= rounds; ++r) {
    for (unsigned c = 0; c < 4; ++c) {
      const uint32_t k = w[4 * (rounds - r) + c];
      d[4 * r + c] = (r == 0 || r == rounds) ? k : InvMixColumn(k);
    }
  }
  for (unsigned i = words; i < static_cast<unsigned>(kAesMaxScheduleWords); ++i) w[i] = d[i] = 0;
  context->Rounds = rounds;
  return true;
}

void SecAesEncryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context) {
  Cipher<1>(kTe, kSbox, context->EncryptionKeys, context->Rounds, in, out);
}

void SecAesDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context) {
  Cipher<3>(kTd, kInverseSbox, context->DecryptionKeys, context->Rounds, in, out);
}
