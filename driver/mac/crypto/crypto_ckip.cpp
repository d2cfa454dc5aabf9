// CKIP key permutation, encapsulation and CMIC. The CRC-32 and RC4 are the
// driver's one implementation of each (crypto_crc32, crypto_rc4).
#include "driver/mac/crypto/crypto_ckip.h"

#include <cstring>

#include "driver/mac/crypto/crypto_bytes.h"
#include "driver/mac/crypto/crypto_crc32.h"
#include "driver/mac/crypto/crypto_frame.h"
#include "driver/mac/crypto/crypto_rc4.h"
#include "driver/mac/crypto/crypto_tkip.h"
#include "driver/mac/crypto/crypto_wep.h"

namespace {

// Derives a per-packet RC4 key from the CKIP key, the DS bits and the IV, runs WEP encryption or
// decryption under it, and separately builds or checks a keyed MIC over the MSDU. The MIC streams
// addresses, length and body through a small state that multiplies each 32-bit word by an AES
// keystream word and reduces the sum at the end. On transmit the MIC is inserted before
// encapsulation; on receive the frame is decrypted first and its ICV removed before the MIC check.
// The sequence number belongs to the caller and advances only when a MIC was made.
constexpr size_t kKeyWords = 8;
constexpr uint8_t kFcDsBits = 0x03;
constexpr uint8_t kToDs = 0x01;
constexpr uint8_t kFromDs = 0x02;
constexpr size_t kAddress4HeaderLength = 30;
constexpr size_t kAddress1Offset = 4;
constexpr size_t kAddress3Offset = 16;
constexpr size_t kAddress4Offset = 24;
constexpr uint64_t kModulus = (uint64_t{1} << 32) + 15;  // p = 2^32 + 15
constexpr size_t kAesCounterOffset = 12;  // the block number after 12 zero bytes
constexpr size_t kWordsPerBlock = kAesBlockSize / 4;

uint8_t DsBits(const uint8_t* frame) {
  return frame[1] & kFcDsBits;
}

size_t HeaderLength(const uint8_t* frame) {
  return DsBits(frame) == kFcDsBits ? kAddress4HeaderLength : kMacHeaderLength;
}

// The message words m0, m1, ... as big-endian 32-bit words of the bytes
// appended, each multiplied by its keystream word into the 64-bit sum.
struct MicState {
  const AesContext* Aes;
  // Wraps modulo 2^64 when products overflow it, and the reduction starts from that wrapped value,
  // so a wider sum would give different MICs.
  uint64_t Sum;
  // Counts the words added: divided by 4 it is the keystream block number, and the remainder picks
  // the word within the block.
  uint64_t WordIndex;
  uint8_t Word[4];
  uint32_t WordBytes;
  uint8_t Keystream[kAesBlockSize];
};

void NextKeystreamBlock(MicState* s) {
  uint8_t counter[kAesBlockSize] = {};
  SecStoreBe32(counter + kAesCounterOffset, static_cast<uint32_t>(s->WordIndex / kWordsPerBlock));
  SecAesEncryptBlock(counter, s->Keystream, s->Aes);
}

void AddWord(MicState* s, uint32_t m) {
  // A new block is due at words 0, 4, 8 and so on; the other words use the block already held.
  if (s->WordIndex % kWordsPerBlock == 0) NextKeystreamBlock(s);
  const uint32_t k = SecLoadBe32(s->Keystream + 4 * (s->WordIndex % kWordsPerBlock));
  s->Sum += static_cast<uint64_t>(m) * k;
  ++s->WordIndex;
}

// Leftover bytes stay in Word between calls, so the pieces form one continuous stream. The
// addresses, length and SNAP header make 22 bytes, or five words and two bytes that the sequence
// number then completes.
void Append(MicState* s, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    s->Word[s->WordBytes++] = data[i];
    if (s->WordBytes == 4) {
      AddWord(s, SecLoadBe32(s->Word));
      s->WordBytes = 0;
    }
  }
}

// The last word zero-padded, then the sum reduced modulo p: 2^32 = -15
// (mod p) folds the high half in twice, leaving a value below 2^32 + 240,
// from which p is taken once when it is p or more.
uint32_t Finish(MicState* s) {
  if (s->WordBytes) {
    std::memset(s->Word + s->WordBytes, 0, 4 - s->WordBytes);
    AddWord(s, SecLoadBe32(s->Word));
    s->WordBytes = 0;
  }
  // Signed because the difference can be negative. A sum of 2^32 gives t = -15 and tHigh = -1,
  // then r = 0xFFFFFFF1 + 15 = 2^32, which is below p and is cut to 0 by the final cast.
  const int64_t t = static_cast<int64_t>(s->Sum & 0xFFFFFFFFu) - 15 * static_cast<int64_t>(s->Sum >> 32);
  const int64_t tHigh = t >> 32;  // arithmetic: -16 to 0
  uint64_t r = (static_cast<uint64_t>(t) & 0xFFFFFFFFu) + static_cast<uint64_t>(-15 * tHigh);
  if (r >= kModulus) r -= kModulus;
  return static_cast<uint32_t>(r);
}

}  // namespace

void SecCkipKeyPermute(uint8_t* rc4Key, const uint8_t* key, uint8_t dsBits, const uint8_t* iv) {
  uint16_t w[kKeyWords];
  uint16_t a = static_cast<uint16_t>(iv[0] << 8 | iv[1]);
  uint16_t prev = static_cast<uint16_t>((dsBits & kFcDsBits) << 8 | iv[2]);
  // Each word is chained to the one before through `a` and to the S-box output before that through
  // `prev`, so the IV and DS bits reach all eight words.
  for (size_t i = 0; i < kKeyWords; ++i) {
    const uint16_t t = SecTkipS(static_cast<uint16_t>(a ^ SecLoadLe16(key + 2 * i)));
    w[i] = static_cast<uint16_t>(t ^ prev);
    a = w[i];
    prev = t;
  }
  uint16_t r = SecLoadLe16(key);
  // The second pass runs backwards from key word 0, carrying the later words into the earlier
  // ones. It stops at w[1]; w[0] does not enter the RC4 key directly.
  for (size_t i = kKeyWords - 1; i >= 1; --i) {
    r = static_cast<uint16_t>(SecRotl16(r, 1) + w[i]);
    w[i] = r;
  }
  rc4Key[0] = iv[0];
  rc4Key[1] = iv[1];
  rc4Key[2] = iv[2];
  // Three IV bytes, the high byte of w[1] and the 12 bytes of w[2] to w[7] make up the 16.
  rc4Key[3] = static_cast<uint8_t>(w[1] >> 8);
  for (size_t i = 2; i < kKeyWords; ++i) SecStoreLe16(rc4Key + 4 + 2 * (i - 2), w[i]);
}

void SecCkipEncapsulate(const uint8_t* key, const uint8_t* frame, uint8_t* payload, size_t length) {
  uint8_t rc4Key[kCkipKeyLength];
  // The IV must already be in place before the payload, since the key is derived from it.
  SecCkipKeyPermute(rc4Key, key, DsBits(frame), payload - kCkipIvHeaderLength);
  (void)SecWepEncrypt(rc4Key, sizeof rc4Key, payload, length, payload);  // a 16-byte seed RC4 takes
}

bool SecCkipDecapsulate(const uint8_t* key, uint8_t* frame, size_t ivOffset, size_t length) {
  if (length < ivOffset + kCkipIvHeaderLength + kWepIcvLength) return false;
  uint8_t rc4Key[kCkipKeyLength];
  SecCkipKeyPermute(rc4Key, key, DsBits(frame), frame + ivOffset);
  uint8_t* data = frame + ivOffset + kCkipIvHeaderLength;
  // The length passed on still includes the 4-byte ICV.
  return SecWepDecrypt(rc4Key, sizeof rc4Key, data, length - ivOffset - kCkipIvHeaderLength, data);
}

bool SecCkipDecrypt(const uint8_t* key, uint8_t* frame, size_t length) {
  // The 24-byte test comes first because HeaderLength reads the frame control.
  if (length < kMacHeaderLength || length < HeaderLength(frame)) return false;
  return SecCkipDecapsulate(key, frame, HeaderLength(frame), length);
}

bool SecCkipComputeMic(const AesContext* aes, const uint8_t* da, const uint8_t* sa,
                       const uint8_t* body, size_t n, uint8_t* mic) {
  if (n < kCkipMicHeaderLength || n > 0xFFFF ||
      std::memcmp(body, kCkipSnapHeader, kCkipSnapLength) != 0)
    return false;
  MicState s{};
  s.Aes = aes;
  uint8_t length[2] = {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  Append(&s, da, kMacAddressLength);
  Append(&s, sa, kMacAddressLength);
  Append(&s, length, sizeof length);
  Append(&s, body, kCkipSnapLength);
  // The MIC field is skipped, so its content does not affect the result, though `n` counts it.
  Append(&s, body + kCkipSnapLength + kCkipMicLength, kCkipSequenceLength);
  Append(&s, body + kCkipMicHeaderLength, n - kCkipMicHeaderLength);
  SecStoreBe32(mic, Finish(&s));
  return true;
}

size_t SecCkipInsertMic(const AesContext* aes, const uint8_t* da, const uint8_t* sa,
                        const uint8_t* body, size_t length, uint32_t* sequence, uint8_t* out) {
  if (length < kLlcSnapPrefixLength) return 0;
  const size_t rest = length - kLlcSnapPrefixLength;
  // Moved before the header is written, and with memmove, so that `out` may overlap `body`: the
  // header would otherwise overwrite bytes not yet moved.
  std::memmove(out + kCkipMicHeaderLength, body + kLlcSnapPrefixLength, rest);
  std::memcpy(out, kCkipSnapHeader, kCkipSnapLength);
  std::memset(out + kCkipSnapLength, 0, kCkipMicLength);
  SecStoreBe32(out + kCkipSnapLength + kCkipMicLength, *sequence);
  const size_t n = length + kCkipMicGrowth;
  // The sequence number is covered by the MIC and so is stored first. A body above 65,525 bytes
  // grows past the 16-bit length and fails here, with *sequence unchanged but `out` already
  // written.
  if (!SecCkipComputeMic(aes, da, sa, out, n, out + kCkipSnapLength)) return 0;
  *sequence += kCkipSequenceStep;
  return n;
}

bool SecCkipVerifyMic(const AesContext* aes, const uint8_t* frame, size_t length) {
  if (length < kMacHeaderLength || length < HeaderLength(frame)) return false;
  const size_t bodyOffset = HeaderLength(frame) + kCkipIvHeaderLength;
  if (length < bodyOffset + kCkipMicHeaderLength) return false;
  const uint8_t* a1 = frame + kAddress1Offset;
  const uint8_t* a2 = frame + kMacAddress2Offset;
  const uint8_t* a3 = frame + kAddress3Offset;
  const uint8_t* da = a1;
  const uint8_t* sa = a2;
  // With neither bit set, addresses 1 and 2 are DA and SA. To DS moves DA to address 3, From DS
  // moves SA there, and with both set SA is address 4.
  switch (DsBits(frame)) {
    case kToDs: da = a3; break;
    case kFromDs: sa = a3; break;
    case kFcDsBits: da = a3; sa = frame + kAddress4Offset; break;
    default: break;
  }
  const uint8_t* body = frame + bodyOffset;
  uint8_t mic[kCkipMicLength];
  // The length is itself part of the MIC, so an ICV left on the frame would make the check fail.
  if (!SecCkipComputeMic(aes, da, sa, body, length - bodyOffset, mic)) return false;
  return SecBytesEqualConstantTime(mic, body + kCkipSnapLength, kCkipMicLength);
}
