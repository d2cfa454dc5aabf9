// The driver's cipher codes (the EncAlgorithm setting for the pairwise
// cipher, and the group cipher code), the IV and trailer lengths each code
// adds around a frame body, and the key records the ciphers read.
#pragma once

#include <cstddef>
#include <cstdint>

enum CipherCode : uint32_t {
  CipherWep = 0,
  CipherWepMichael = 1,  // WEP with software Michael under the adapter-wide key
  CipherTkip = 2,
  CipherAesOcb = 3,      // the WRAP suite
  CipherCcmp = 4,
  CipherWepCkip = 5,     // plain WEP while CKIP is off
  CipherNone = 6,
  CipherFrameUnprotected = 15,  // marks a frame sent without a usable key
};

// Bytes before the body (IV, key id, extended IV) and after it (ICV or MIC).
struct CipherFraming {
  uint32_t IvLength;
  uint32_t TrailerLength;
  bool ExtendedIv;
};

inline constexpr CipherFraming kCipherFraming[] = {
    /* CipherWep        */ {4, 4, false},
    /* CipherWepMichael */ {4, 4, false},
    /* CipherTkip       */ {8, 4, true},
    /* CipherAesOcb     */ {4, 8, false},
    /* CipherCcmp       */ {8, 8, true},
    /* CipherWepCkip    */ {4, 4, false},
};

// The framing of a cipher code, or nullptr for CipherNone and unknown codes
// (the cipher state then keeps the lengths it has).
constexpr const CipherFraming* SecCipherFraming(uint32_t code) {
  return code < sizeof kCipherFraming / sizeof kCipherFraming[0] ? &kCipherFraming[code] : nullptr;
}

// The 80-byte buffer behind each of the four key records. WEP and CCMP keys
// start at byte 0; TKIP has its temporal key in bytes 0-15 and the Michael
// keys of the two directions in bytes 16-23 (authenticator transmit, used by
// a station to check what it receives) and 24-31 (supplicant transmit).
inline constexpr size_t kKeyBufferLength = 80;
struct KeyBuffer {
  uint8_t TemporalKey[16];
  uint8_t MichaelKey16[8];
  uint8_t MichaelKey24[8];
  uint8_t Spare[48];
};
static_assert(sizeof(KeyBuffer) == kKeyBufferLength);
static_assert(offsetof(KeyBuffer, MichaelKey16) == 16 && offsetof(KeyBuffer, MichaelKey24) == 24);

// The adapter-wide keys of cipher code 1 and of protected management frames
// under codes other than 0, with the adapter-key counter of those frames.
// They come from settings whose default is all zero.
struct AdapterWideKeys {
  uint8_t Key[16];
  uint8_t MichaelKey[8];
  uint16_t Counter;
};
static_assert(sizeof(AdapterWideKeys) == 26);
static_assert(offsetof(AdapterWideKeys, MichaelKey) == 16 && offsetof(AdapterWideKeys, Counter) == 24);
