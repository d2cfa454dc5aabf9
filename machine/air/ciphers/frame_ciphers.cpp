// The machine's MPDU ciphers (see frame_ciphers.h).
#include "machine/air/ciphers/frame_ciphers.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "machine/air/ciphers/peer_wep.h"

namespace machine::air {

namespace {

// Seals and opens 802.11 MPDUs in place with WEP, TKIP and CCMP, and computes the Michael MIC.
// Each seal or open finds the body with MpduHeaderLength and reads the packet number from the IV
// bytes already in the frame, so a caller must write the IV (TkipIvFor, CcmpHeaderFor) before
// sealing. WEP and TKIP differ only in how they form the RC4 key and share RcSeal and RcOpen; CCMP
// builds its inputs from the header and runs Ccm. The IV stays in the frame after opening, and
// only the ICV or MIC is cut off. A failed open leaves the frame as it was.
constexpr uint8_t kFlagToDs = 0x01;
constexpr uint8_t kFlagFromDs = 0x02;
constexpr size_t kWepIvBytes = 4;
constexpr size_t kExtendedIvBytes = 8;
constexpr size_t kIcvBytes = 4;
constexpr size_t kCcmpMicBytes = 8;

// Reads the first byte unchecked, so the span must not be empty; the callers here have tested the
// length first.
bool IsData(std::span<const uint8_t> mpdu) { return (mpdu[0] & 0x0C) == 0x08; }
bool IsQosData(std::span<const uint8_t> mpdu) { return IsData(mpdu) && (mpdu[0] & 0x80) != 0; }

// GF(2^8) with the AES polynomial.
uint8_t Times2(uint8_t x) { return static_cast<uint8_t>(x << 1 ^ ((x & 0x80) != 0 ? 0x1B : 0)); }
// Shift-and-add multiplication: a doubles for each bit of b, and is added (XOR) into p where that
// bit is set.
uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  for (; b != 0; b >>= 1, a = Times2(a))
    if ((b & 1) != 0) p ^= a;
  return p;
}
uint8_t Rotl8(uint8_t x, unsigned n) { return static_cast<uint8_t>(x << n | x >> (8 - n)); }

// The AES S-box: the multiplicative inverse, then the affine map.
uint8_t AesSbox(uint8_t x) {
  uint8_t inverse = 0;
  if (x != 0) {
    // Trying every y is slow but needs no table; it runs only while TkipSbox fills its own. Zero
    // has no inverse and stays 0.
    for (unsigned y = 1; y < 256; ++y) {
      if (Multiply(x, static_cast<uint8_t>(y)) == 1) {
        inverse = static_cast<uint8_t>(y);
        break;
      }
    }
  }
  // For x = 1 the inverse is 1, the rotations XOR to 0x1F, and 0x1F ^ 0x63 gives 0x7C.
  return static_cast<uint8_t>(inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^ Rotl8(inverse, 3) ^
                              Rotl8(inverse, 4) ^ 0x63);
}

// TKIP's 16-bit S-box: 2·S(x) in the high byte, 3·S(x) in the low byte.
const std::array<uint16_t, 256>& TkipSbox() {
  // Built once, on the first call. Entry 0 comes from S(0) = 0x63: doubled 0xC6, tripled 0xA5, so
  // 0xC6A5.
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned x = 0; x < 256; ++x) {
      const uint8_t s = AesSbox(static_cast<uint8_t>(x));
      const uint8_t two = Times2(s);
      t[x] = static_cast<uint16_t>(two << 8 | static_cast<uint8_t>(two ^ s));
    }
    return t;
  }();
  return table;
}

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }
// One table serves both bytes, the high byte's entry being swapped: S(0) = 0xC6A5 ^ 0xA5C6 =
// 0x6363.
uint16_t S(uint16_t v) { return TkipSbox()[v & 0xFF] ^ Swap16(TkipSbox()[v >> 8]); }
uint16_t Mk16(uint8_t hi, uint8_t lo) { return static_cast<uint16_t>(hi << 8 | lo); }
uint16_t RotR1(uint16_t v) { return static_cast<uint16_t>(v >> 1 | v << 15); }

// n must be 1 to 31 here and in Rotr32, since a shift by 32 is undefined.
uint32_t Rotl32(uint32_t x, unsigned n) { return x << n | x >> (32 - n); }
uint32_t Rotr32(uint32_t x, unsigned n) { return x >> n | x << (32 - n); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The steps depend on each other's results, so their order is fixed. Additions wrap modulo 2^32,
// and the masked line swaps the two bytes within each 16-bit half.
void MichaelBlock(uint32_t& l, uint32_t& r) {
  r ^= Rotl32(l, 17);
  l += r;
  r ^= ((l & 0xFF00FF00) >> 8) | ((l & 0x00FF00FF) << 8);
  l += r;
  r ^= Rotl32(l, 3);
  l += r;
  r ^= Rotr32(l, 2);
  l += r;
}

// RC4 with the per-packet key over the body after the IV, the ICV of the
// plaintext appended first.
void RcSeal(std::vector<uint8_t>& mpdu, size_t bodyAt, std::span<const uint8_t> rc4Key) {
  // The ICV goes on least significant byte first, matching the Le32 read in RcOpen.
  const uint32_t icv = FrameCrc32({mpdu.data() + bodyAt, mpdu.size() - bodyAt});
  for (int i = 0; i < 4; ++i) mpdu.push_back(static_cast<uint8_t>(icv >> (8 * i)));
  // The span is built anew because push_back may have moved the buffer, and it now takes in the
  // ICV, which is encrypted too.
  Rc4Apply(rc4Key, {mpdu.data() + bodyAt, mpdu.size() - bodyAt});
}

bool RcOpen(std::vector<uint8_t>& mpdu, size_t bodyAt, std::span<const uint8_t> rc4Key) {
  if (mpdu.size() < bodyAt + kIcvBytes) return false;
  // Decryption works on a copy, so a wrong key or damaged frame leaves mpdu untouched.
  std::vector<uint8_t> plain(mpdu.begin() + static_cast<std::ptrdiff_t>(bodyAt), mpdu.end());
  Rc4Apply(rc4Key, plain);
  const size_t n = plain.size() - kIcvBytes;
  if (FrameCrc32({plain.data(), n}) != Le32(plain.data() + n)) return false;
  std::copy(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n),
            mpdu.begin() + static_cast<std::ptrdiff_t>(bodyAt));
  mpdu.resize(bodyAt + n);
  return true;
}

// CCMP's additional authenticated data and nonce of the MPDU's header.
struct CcmpInputs {
  std::vector<uint8_t> aad;
  std::array<uint8_t, 13> nonce{};
};

CcmpInputs CcmpInputsOf(std::span<const uint8_t> mpdu, size_t header, uint64_t pn) {
  CcmpInputs in;
  // For data frames the subtype bits 4 to 6 are cleared, but bit 7, which marks QoS, is kept.
  in.aad.push_back(IsData(mpdu) ? static_cast<uint8_t>(mpdu[0] & 0x8F) : mpdu[0]);
  // Clears retry, power management and more data, which may change on a retransmission, and sets
  // the protected bit whether or not the frame has it yet. Both ends thus get the same bytes.
  in.aad.push_back(static_cast<uint8_t>((mpdu[1] & 0xC7) | 0x40));
  // Takes the three addresses, bytes 4 to 21. The duration in bytes 2 and 3 is left out.
  in.aad.insert(in.aad.end(), mpdu.begin() + 4, mpdu.begin() + 22);
  // Keeps the fragment number and zeroes the sequence number.
  in.aad.push_back(static_cast<uint8_t>(mpdu[22] & 0x0F));
  in.aad.push_back(0);
  size_t at = 24;
  // With both DS bits set a fourth address follows, which moves the QoS field from 24 to 30. The
  // AAD is 22 bytes, plus 6 for that address and 2 for QoS.
  if ((mpdu[1] & (kFlagToDs | kFlagFromDs)) == (kFlagToDs | kFlagFromDs)) {
    in.aad.insert(in.aad.end(), mpdu.begin() + 24, mpdu.begin() + 30);
    at = 30;
  }
  uint8_t priority = 0;
  if (IsQosData(mpdu) && header >= at + 2) {
    priority = static_cast<uint8_t>(mpdu[at] & 0x0F);
    in.aad.push_back(priority);
    in.aad.push_back(0);
  }
  in.nonce[0] = priority;
  std::copy(mpdu.begin() + 10, mpdu.begin() + 16, in.nonce.begin() + 1);
  // The packet number goes in most significant byte first, unlike in the CCMP header: 0x0102 ends
  // the nonce with 01 02.
  for (int i = 0; i < 6; ++i) in.nonce[7 + i] = static_cast<uint8_t>(pn >> (8 * (5 - i)));
  return in;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-128-CCM with an 8-byte MIC over `data` in place; `mic` is written on
// sealing and checked on opening.
bool Ccm(bool seal, std::span<const uint8_t, 16> key, const CcmpInputs& in,
         std::span<uint8_t> data, uint8_t* mic) {
  CipherContext c(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!c) return false;
  int n = 0;
  const int length = static_cast<int>(data.size());
  std::vector<uint8_t> out(data.size() + 16);
  const auto init = seal ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  const auto update = seal ? EVP_EncryptUpdate : EVP_DecryptUpdate;
  // OpenSSL's CCM needs this order: nonce and tag lengths before the key and nonce, then the total
  // data length, then the AAD. When opening, the expected MIC must also be set before the key.
  if (init(c.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_CCM_SET_IVLEN, 13, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_CCM_SET_TAG, kCcmpMicBytes, seal ? nullptr : mic) != 1 ||
      init(c.get(), nullptr, nullptr, key.data(), in.nonce.data()) != 1 ||
      update(c.get(), nullptr, &n, nullptr, length) != 1 ||
      update(c.get(), nullptr, &n, in.aad.data(), static_cast<int>(in.aad.size())) != 1) {
    return false;
  }
  // CCM takes the data in a single update. When opening, this call also checks the MIC, so no
  // final step follows.
  if (update(c.get(), out.data(), &n, data.data(), length) != 1) return false;  // MIC mismatch
  if (seal) {
    int tail = 0;
    if (EVP_EncryptFinal_ex(c.get(), out.data() + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_CCM_GET_TAG, kCcmpMicBytes, mic) != 1) {
      return false;
    }
  }
  // The output is copied back only after success, so a failure leaves data unchanged.
  std::copy(out.begin(), out.begin() + length, data.begin());
  return true;
}

}  // namespace

// Gives 24, 26 with QoS, 30 with four addresses or 32 with both, and nothing when the frame is
// shorter than that. The seal and open functions rely on it before they index the header.
std::optional<size_t> MpduHeaderLength(std::span<const uint8_t> mpdu) {
  if (mpdu.size() < 24) return std::nullopt;
  size_t length = 24;
  if ((mpdu[1] & (kFlagToDs | kFlagFromDs)) == (kFlagToDs | kFlagFromDs)) length += 6;
  if (IsQosData(mpdu)) length += 2;
  if (mpdu.size() < length) return std::nullopt;
  return length;
}

uint32_t FrameCrc32(std::span<const uint8_t> data) {
  // zlib returns its starting value when given a null buffer.
  const uLong crc = crc32(0L, Z_NULL, 0);
  return static_cast<uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

std::array<uint8_t, 16> TkipMixKey(std::span<const uint8_t, 16> tk, std::span<const uint8_t, 6> ta,
                                   uint64_t tsc) {
  // The low 48 bits of the TSC are used: the upper 32 feed phase 1 and the lower 16 phase 2.
  const uint32_t iv32 = static_cast<uint32_t>(tsc >> 16);
  const uint16_t iv16 = static_cast<uint16_t>(tsc);
  // Phase 1: the TTAK of the temporal key, the transmitter and IV32.
  uint16_t p[6] = {static_cast<uint16_t>(iv32), static_cast<uint16_t>(iv32 >> 16), Mk16(ta[1], ta[0]),
                   Mk16(ta[3], ta[2]), Mk16(ta[5], ta[4]), 0};
  for (unsigned i = 0; i < 8; ++i) {
    // Odd rounds use the key words two bytes further on. Each line takes the word just updated
    // above it, so the lines cannot be reordered.
    const unsigned j = 2 * (i & 1);
    p[0] = static_cast<uint16_t>(p[0] + S(p[4] ^ Mk16(tk[1 + j], tk[0 + j])));
    p[1] = static_cast<uint16_t>(p[1] + S(p[0] ^ Mk16(tk[5 + j], tk[4 + j])));
    p[2] = static_cast<uint16_t>(p[2] + S(p[1] ^ Mk16(tk[9 + j], tk[8 + j])));
    p[3] = static_cast<uint16_t>(p[3] + S(p[2] ^ Mk16(tk[13 + j], tk[12 + j])));
    p[4] = static_cast<uint16_t>(p[4] + S(p[3] ^ Mk16(tk[1 + j], tk[0 + j])) + i);
  }
  // Phase 2: the per-packet key of the TTAK, the temporal key and IV16.
  p[5] = static_cast<uint16_t>(p[4] + iv16);
  p[0] = static_cast<uint16_t>(p[0] + S(p[5] ^ Mk16(tk[1], tk[0])));
  p[1] = static_cast<uint16_t>(p[1] + S(p[0] ^ Mk16(tk[3], tk[2])));
  p[2] = static_cast<uint16_t>(p[2] + S(p[1] ^ Mk16(tk[5], tk[4])));
  p[3] = static_cast<uint16_t>(p[3] + S(p[2] ^ Mk16(tk[7], tk[6])));
  p[4] = static_cast<uint16_t>(p[4] + S(p[3] ^ Mk16(tk[9], tk[8])));
  p[5] = static_cast<uint16_t>(p[5] + S(p[4] ^ Mk16(tk[11], tk[10])));
  p[0] = static_cast<uint16_t>(p[0] + RotR1(p[5] ^ Mk16(tk[13], tk[12])));
  p[1] = static_cast<uint16_t>(p[1] + RotR1(p[0] ^ Mk16(tk[15], tk[14])));
  p[2] = static_cast<uint16_t>(p[2] + RotR1(p[1]));
  p[3] = static_cast<uint16_t>(p[3] + RotR1(p[2]));
  p[4] = static_cast<uint16_t>(p[4] + RotR1(p[3]));
  p[5] = static_cast<uint16_t>(p[5] + RotR1(p[4]));
  std::array<uint8_t, 16> key{};
  key[0] = static_cast<uint8_t>(iv16 >> 8);
  // Derived from key[0] to avoid known weak RC4 keys: for IV16 0x1234 the first three bytes are 12
  // 32 34. TkipIvFor puts the same three in the frame.
  key[1] = static_cast<uint8_t>(((iv16 >> 8) | 0x20) & 0x7F);
  key[2] = static_cast<uint8_t>(iv16);
  key[3] = static_cast<uint8_t>((p[5] ^ Mk16(tk[1], tk[0])) >> 1);
  for (unsigned i = 0; i < 6; ++i) {
    // The six words fill bytes 4 to 15, low byte first.
    key[4 + 2 * i] = static_cast<uint8_t>(p[i]);
    key[5 + 2 * i] = static_cast<uint8_t>(p[i] >> 8);
  }
  return key;
}

std::array<uint8_t, 8> Michael(std::span<const uint8_t, 8> key, std::span<const uint8_t> data) {
  uint32_t l = Le32(key.data()), r = Le32(key.data() + 4);
  std::vector<uint8_t> m(data.begin(), data.end());
  m.push_back(0x5A);
  // After 0x5A come four to seven zeros, up to a multiple of 4: 3 bytes of data pad to 8, and 4
  // bytes pad to 12.
  do m.push_back(0);
  while (m.size() % 4 != 0 || m.size() < data.size() + 5);
  for (size_t i = 0; i < m.size(); i += 4) {
    l ^= Le32(m.data() + i);
    MichaelBlock(l, r);
  }
  std::array<uint8_t, 8> mic{};
  for (int i = 0; i < 4; ++i) {
    mic[i] = static_cast<uint8_t>(l >> (8 * i));
    mic[4 + i] = static_cast<uint8_t>(r >> (8 * i));
  }
  return mic;
}

std::array<uint8_t, 8> MsduMichael(std::span<const uint8_t, 8> key, std::span<const uint8_t, 6> da,
                                   std::span<const uint8_t, 6> sa, uint8_t priority,
                                   std::span<const uint8_t> body) {
  // The 16 bytes ahead of the body are only hashed, never added to a frame. TkipSeal and TkipOpen
  // do not handle this MIC, so the caller must append or check it.
  std::vector<uint8_t> m(da.begin(), da.end());
  m.insert(m.end(), sa.begin(), sa.end());
  m.insert(m.end(), {priority, 0, 0, 0});
  m.insert(m.end(), body.begin(), body.end());
  return Michael(key, m);
}

uint64_t TkipTscOf(std::span<const uint8_t> iv) {
  // The two low bytes are stored in swapped order around the derived byte iv[1], which is skipped
  // like the key id in iv[3]. 12 32 34 20 01 00 00 00 gives 0x11234. The span must hold 8 bytes.
  return uint64_t(iv[2]) | uint64_t(iv[0]) << 8 | uint64_t(iv[4]) << 16 | uint64_t(iv[5]) << 24 |
         uint64_t(iv[6]) << 32 | uint64_t(iv[7]) << 40;
}

uint64_t CcmpPnOf(std::span<const uint8_t> iv) {
  // Unlike TKIP, the low bytes are in order at 0 and 1; byte 2 is reserved and byte 3 holds the
  // key id.
  return uint64_t(iv[0]) | uint64_t(iv[1]) << 8 | uint64_t(iv[4]) << 16 | uint64_t(iv[5]) << 24 |
         uint64_t(iv[6]) << 32 | uint64_t(iv[7]) << 40;
}

std::array<uint8_t, 8> TkipIvFor(uint64_t tsc, unsigned keyId) {
  const auto b = [tsc](int n) { return static_cast<uint8_t>(tsc >> (8 * n)); };
  // The inverse of TkipTscOf for 48-bit values. Bit 0x20 of the fourth byte marks the extended IV,
  // and the key id sits in the top two bits, so id 1 gives 0x60.
  return {b(1), static_cast<uint8_t>((b(1) | 0x20) & 0x7F), b(0),
          static_cast<uint8_t>((keyId & 3) << 6 | 0x20), b(2), b(3), b(4), b(5)};
}

std::array<uint8_t, 8> CcmpHeaderFor(uint64_t pn, unsigned keyId) {
  const auto b = [pn](int n) { return static_cast<uint8_t>(pn >> (8 * n)); };
  // For pn 0x0102 and key id 1 the bytes are 02 01 00 60, then four zeros.
  return {b(0), b(1), 0, static_cast<uint8_t>((keyId & 3) << 6 | 0x20), b(2), b(3), b(4), b(5)};
}

bool WepSeal(std::vector<uint8_t>& mpdu, std::span<const uint8_t> key) {
  const std::optional<size_t> header = MpduHeaderLength(mpdu);
  if (!header || mpdu.size() < *header + kWepIvBytes) return false;
  // The RC4 key is the 3-byte IV followed by the WEP key. The fourth IV byte, with the key id, is
  // not part of it.
  std::vector<uint8_t> seed(mpdu.begin() + static_cast<std::ptrdiff_t>(*header),
                            mpdu.begin() + static_cast<std::ptrdiff_t>(*header + 3));
  seed.insert(seed.end(), key.begin(), key.end());
  RcSeal(mpdu, *header + kWepIvBytes, seed);
  return true;
}

bool WepOpen(std::vector<uint8_t>& mpdu, std::span<const uint8_t> key) {
  const std::optional<size_t> header = MpduHeaderLength(mpdu);
  if (!header || mpdu.size() < *header + kWepIvBytes + kIcvBytes) return false;
  std::vector<uint8_t> seed(mpdu.begin() + static_cast<std::ptrdiff_t>(*header),
                            mpdu.begin() + static_cast<std::ptrdiff_t>(*header + 3));
  seed.insert(seed.end(), key.begin(), key.end());
  return RcOpen(mpdu, *header + kWepIvBytes, seed);
}

bool TkipSeal(std::vector<uint8_t>& mpdu, std::span<const uint8_t, 16> tk) {
  const std::optional<size_t> header = MpduHeaderLength(mpdu);
  if (!header || mpdu.size() < *header + kExtendedIvBytes) return false;
  const uint64_t tsc = TkipTscOf({mpdu.data() + *header, kExtendedIvBytes});
  // Bytes 10 to 15 are the transmitter address, so the same key and TSC give different RC4 keys
  // for different senders.
  const std::array<uint8_t, 16> key = TkipMixKey(tk, std::span<const uint8_t, 6>(mpdu.data() + 10, 6), tsc);
  RcSeal(mpdu, *header + kExtendedIvBytes, key);
  return true;
}

bool TkipOpen(std::vector<uint8_t>& mpdu, std::span<const uint8_t, 16> tk) {
  const std::optional<size_t> header = MpduHeaderLength(mpdu);
  // Requires room for the ICV as well as the IV, though the body between them may be empty.
  if (!header || mpdu.size() < *header + kExtendedIvBytes + kIcvBytes) return false;
  const uint64_t tsc = TkipTscOf({mpdu.data() + *header, kExtendedIvBytes});
  const std::array<uint8_t, 16> key = TkipMixKey(tk, std::span<const uint8_t, 6>(mpdu.data() + 10, 6), tsc);
  return RcOpen(mpdu, *header + kExtendedIvBytes, key);
}

bool CcmpSeal(std::vector<uint8_t>& mpdu, std::span<const uint8_t, 16> tk) {
  const std::optional<size_t> header = MpduHeaderLength(mpdu);
  if (!header || mpdu.size() < *header + kExtendedIvBytes) return false;
  const size_t bodyAt = *header + kExtendedIvBytes;
  const CcmpInputs in = CcmpInputsOf(mpdu, *header, CcmpPnOf({mpdu.data() + *header, kExtendedIvBytes}));
  uint8_t mic[kCcmpMicBytes];
  if (!Ccm(true, tk, in, {mpdu.data() + bodyAt, mpdu.size() - bodyAt}, mic)) return false;
  // The MIC is appended only once Ccm has succeeded, so a failed seal leaves the frame unchanged.
  mpdu.insert(mpdu.end(), mic, mic + kCcmpMicBytes);
  return true;
}

bool CcmpOpen(std::vector<uint8_t>& mpdu, std::span<const uint8_t, 16> tk) {
  const std::optional<size_t> header = MpduHeaderLength(mpdu);
  if (!header || mpdu.size() < *header + kExtendedIvBytes + kCcmpMicBytes) return false;
  const size_t bodyAt = *header + kExtendedIvBytes;
  const CcmpInputs in = CcmpInputsOf(mpdu, *header, CcmpPnOf({mpdu.data() + *header, kExtendedIvBytes}));
  // The ciphertext without its MIC is decrypted in a copy and written back only after the MIC has
  // matched.
  std::vector<uint8_t> data(mpdu.begin() + static_cast<std::ptrdiff_t>(bodyAt), mpdu.end() - kCcmpMicBytes);
  uint8_t mic[kCcmpMicBytes];
  std::copy(mpdu.end() - kCcmpMicBytes, mpdu.end(), mic);
  if (!Ccm(false, tk, in, data, mic)) return false;
  std::copy(data.begin(), data.end(), mpdu.begin() + static_cast<std::ptrdiff_t>(bodyAt));
  // Drops the 8 MIC bytes, leaving header, CCMP header and plaintext.
  mpdu.resize(bodyAt + data.size());
  return true;
}

}  // namespace machine::air
