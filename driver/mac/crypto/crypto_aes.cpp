// AES key expansion and single-block encryption and decryption over the
// round tables of crypto_aes_tables.h (the portable engine), and the choice
// between it and the AES instructions. The state is four big-endian column
// words; one table lookup per byte and round.
#include "driver/mac/crypto/crypto_aes.h"

#include "driver/mac/crypto/crypto_aes_engines.h"
#include "driver/mac/crypto/crypto_aes_tables.h"
#include "driver/mac/crypto/crypto_bytes.h"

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

// The state: four column words, kept in scalars so that the compiler holds
// them in registers (arrays of them get vectorised into shuffles, which
// table lookups do not want).
struct State {
  uint32_t c0, c1, c2, c3;
};

// One table lookup per byte: output column c takes byte k from input column
// (c + k * shift) mod 4 (shift 1 for ShiftRows, 3 for InvShiftRows).
template <int shift>
inline uint32_t Column(const uint32_t (&t)[4][256], const State& s, int c, uint32_t key) {
  const uint32_t w[4] = {s.c0, s.c1, s.c2, s.c3};
  return t[0][Byte(w[c & 3], 0)] ^ t[1][Byte(w[(c + shift) & 3], 1)] ^
         t[2][Byte(w[(c + 2 * shift) & 3], 2)] ^ t[3][Byte(w[(c + 3 * shift) & 3], 3)] ^ key;
}

template <int shift>
inline State Round(const uint32_t (&t)[4][256], const State& s, const uint32_t* roundKey) {
  return {Column<shift>(t, s, 0, roundKey[0]), Column<shift>(t, s, 1, roundKey[1]),
          Column<shift>(t, s, 2, roundKey[2]), Column<shift>(t, s, 3, roundKey[3])};
}

template <int shift>
inline uint32_t FinalColumn(const uint8_t (&box)[256], const State& s, int c, uint32_t key) {
  const uint32_t w[4] = {s.c0, s.c1, s.c2, s.c3};
  return (static_cast<uint32_t>(box[Byte(w[c & 3], 0)]) << 24 |
          static_cast<uint32_t>(box[Byte(w[(c + shift) & 3], 1)]) << 16 |
          static_cast<uint32_t>(box[Byte(w[(c + 2 * shift) & 3], 2)]) << 8 |
          box[Byte(w[(c + 3 * shift) & 3], 3)]) ^
         key;
}

// The whole cipher in either direction: initial key addition, rounds - 1
// full rounds, the final round without (Inv)MixColumns.
template <int shift>
inline void Cipher(const uint32_t (&t)[4][256], const uint8_t (&box)[256], const uint32_t* keys,
                   uint32_t rounds, const uint8_t* in, uint8_t* out) {
  State s{SecLoadBe32(in) ^ keys[0], SecLoadBe32(in + 4) ^ keys[1], SecLoadBe32(in + 8) ^ keys[2],
          SecLoadBe32(in + 12) ^ keys[3]};
  for (uint32_t r = 1; r < rounds; ++r) s = Round<shift>(t, s, keys + 4 * r);
  const uint32_t* last = keys + 4 * rounds;
  SecStoreBe32(out, FinalColumn<shift>(box, s, 0, last[0]));
  SecStoreBe32(out + 4, FinalColumn<shift>(box, s, 1, last[1]));
  SecStoreBe32(out + 8, FinalColumn<shift>(box, s, 2, last[2]));
  SecStoreBe32(out + 12, FinalColumn<shift>(box, s, 3, last[3]));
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

void SecAesPortableEncryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context) {
  Cipher<1>(kTe, kSbox, context->EncryptionKeys, context->Rounds, in, out);
}

void SecAesPortableDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context) {
  Cipher<3>(kTd, kInverseSbox, context->DecryptionKeys, context->Rounds, in, out);
}

void SecAesEncryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context) {
  if (SecAesNiAvailable())
    SecAesNiEncryptBlock(in, out, context);
  else
    SecAesPortableEncryptBlock(in, out, context);
}

void SecAesDecryptBlock(const uint8_t* in, uint8_t* out, const AesContext* context) {
  if (SecAesNiAvailable())
    SecAesNiDecryptBlock(in, out, context);
  else
    SecAesPortableDecryptBlock(in, out, context);
}
