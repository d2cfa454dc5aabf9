// The key table's choice of key for a frame, as one table: default-key
// entries by the IV's key id, pairwise entries by the peer's address,
// group entries at the broadcast address by key id; cleared entries never
// serve; what no entry serves fails (never leaves in the clear); received
// group TKIP and management frames, unprotected frames and a disabled
// direction pass untouched. The ciphers themselves are checked against the
// published vectors in machine/air/ciphers/tests/frame_ciphers_test.cpp; here a
// frame the chip sealed must open with the key of the entry that should
// have served it, and a frame sealed with that key must open in the chip.
// Group TKIP frames are received as they came and never sent.
#include "machine/cipher/key_table_cipher.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "machine/air/ciphers/frame_ciphers.h"

namespace machine {
namespace {

using Mac = std::array<uint8_t, 6>;

constexpr Mac kOwn = {0x00, 0x7A, 0x5C, 0x00, 0x00, 0x01};
constexpr Mac kBssid = {0x02, 0xAA, 0x00, 0x00, 0x00, 0x01};
constexpr Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

std::array<uint8_t, 16> KeyBytes(uint8_t first) {
  std::array<uint8_t, 16> k{};
  for (unsigned i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(first + 7 * i);
  return k;
}

void WriteEntry(KeyTable& table, unsigned entry, uint16_t configuration, const Mac& mac,
                const std::array<uint8_t, 16>& key) {
  uint32_t words[6] = {uint32_t(configuration) | uint32_t(mac[0]) << 16 | uint32_t(mac[1]) << 24,
                       uint32_t(mac[2]) | uint32_t(mac[3]) << 8 | uint32_t(mac[4]) << 16 | uint32_t(mac[5]) << 24};
  for (unsigned w = 0; w < 4; ++w)
    words[2 + w] = uint32_t(key[4 * w]) | uint32_t(key[4 * w + 1]) << 8 | uint32_t(key[4 * w + 2]) << 16 |
                   uint32_t(key[4 * w + 3]) << 24;
  for (unsigned w = 0; w < 6; ++w) {
    uint32_t data = words[w];
    table.Command(KeyTable::kCommandStart | KeyTable::kCommandWrite | (entry * 6 + w), data);
  }
}

enum class Cipher { kWep40, kWep104, kTkip, kCcmp };

// A data frame (ToDS on transmit to the BSSID, FromDS on receive from it)
// with its IV for the key id and the body.
std::vector<uint8_t> Frame(bool transmit, const Mac& a1, Cipher cipher, unsigned keyId, uint8_t type = 0x08) {
  std::vector<uint8_t> f = {type, static_cast<uint8_t>((transmit ? 0x01 : 0x02) | 0x40), 0, 0};
  const Mac& a2 = transmit ? kOwn : kBssid;
  f.insert(f.end(), a1.begin(), a1.end());
  f.insert(f.end(), a2.begin(), a2.end());
  f.insert(f.end(), kBssid.begin(), kBssid.end());
  f.insert(f.end(), {0x10, 0x00});
  if (cipher == Cipher::kTkip) {
    const auto iv = air::TkipIvFor(0x0102030405ULL, keyId);
    f.insert(f.end(), iv.begin(), iv.end());
  } else if (cipher == Cipher::kCcmp) {
    const auto iv = air::CcmpHeaderFor(0x0A0B0C0DULL, keyId);
    f.insert(f.end(), iv.begin(), iv.end());
  } else {
    f.insert(f.end(), {0x11, 0x22, 0x33, static_cast<uint8_t>(keyId << 6)});
  }
  for (unsigned i = 0; i < 40; ++i) f.push_back(static_cast<uint8_t>(0xA0 + i));
  return f;
}

bool SealWith(Cipher c, const std::array<uint8_t, 16>& key, std::vector<uint8_t>& f) {
  const std::span<const uint8_t, 16> k(key.data(), 16);
  switch (c) {
    case Cipher::kWep40: return air::WepSeal(f, {key.data(), 5});
    case Cipher::kWep104: return air::WepSeal(f, {key.data(), 13});
    case Cipher::kTkip: return air::TkipSeal(f, k);
    case Cipher::kCcmp: return air::CcmpSeal(f, k);
  }
  return false;
}

bool OpenWith(Cipher c, const std::array<uint8_t, 16>& key, std::vector<uint8_t>& f) {
  const std::span<const uint8_t, 16> k(key.data(), 16);
  switch (c) {
    case Cipher::kWep40: return air::WepOpen(f, {key.data(), 5});
    case Cipher::kWep104: return air::WepOpen(f, {key.data(), 13});
    case Cipher::kTkip: return air::TkipOpen(f, k);
    case Cipher::kCcmp: return air::CcmpOpen(f, k);
  }
  return false;
}

// The table the driver leaves for each mode: default-key WEP in entries 1
// (40-bit) and 2 (104-bit, its key id 2), entry 0 cleared; or the
// pairwise key at the BSSID in entry 0, a CCMP group key in entry 1 and a
// TKIP group key in entry 2 at the broadcast address, entry 3 cleared.
void Fill(KeyTable& t, bool defaultKeyMode) {
  if (defaultKeyMode) {
    WriteEntry(t, 0, 0x8000 | 1 << 2 | 0, {}, {});  // cleared: the clear pattern
    WriteEntry(t, 1, 0x8020 | 1 << 2 | 1, {0, 0, 0, 0, 0, 1}, KeyBytes(0x10));
    WriteEntry(t, 2, 0x8020 | 5 << 2 | 2, {0, 0, 0, 0, 0, 2}, KeyBytes(0x20));
  } else {
    WriteEntry(t, 0, 0x8000 | 4 << 2 | 0, kBssid, KeyBytes(0x30));
    WriteEntry(t, 1, 0x8000 | 4 << 2 | 1, kBroadcast, KeyBytes(0x40));
    WriteEntry(t, 2, 0x8000 | 2 << 2 | 2, kBroadcast, KeyBytes(0x50));
    WriteEntry(t, 3, 0x8000 | 4 << 2 | 3, {}, {});
  }
}

TEST(KeyTableCipherTest, EachFrameTakesTheKeyItsEntryHolds) {
  struct Case {
    const char* what;
    bool defaultKeyMode;
    Cipher cipher;
    Mac a1;
    unsigned keyId;
    std::optional<uint8_t> keyOf;  // first byte of the key that serves it; none: no entry
  } cases[] = {
      {"WEP-40 by key id", true, Cipher::kWep40, kBssid, 1, 0x10},
      {"WEP-104 by key id", true, Cipher::kWep104, kBssid, 2, 0x20},
      {"a cleared default entry", true, Cipher::kWep40, kBssid, 0, std::nullopt},
      {"no entry for the key id", true, Cipher::kWep40, kBssid, 3, std::nullopt},
      {"pairwise CCMP by address", false, Cipher::kCcmp, kBssid, 0, 0x30},
      {"group CCMP by key id", false, Cipher::kCcmp, kBroadcast, 1, 0x40},
      {"group key id without an entry", false, Cipher::kCcmp, kBroadcast, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyTable table;
    Fill(table, c.defaultKeyMode);
    const uint8_t config = (c.defaultKeyMode ? chip::kSecurityDefaultKeyMode : 0) | chip::kSecurityEncrypt |
                           chip::kSecurityDecrypt;
    // Transmit (a group frame goes out under its group key in an IBSS).
    std::vector<uint8_t> out = Frame(true, c.a1, c.cipher, c.keyId);
    const std::vector<uint8_t> plain = out;
    const HardwareCipher sent = KeyTableEncrypt(table, config, out);
    // Receive: sealed by the peer with the right key.
    std::vector<uint8_t> in = Frame(false, c.a1, c.cipher, c.keyId);
    const std::vector<uint8_t> clear = in;
    if (!c.keyOf) {
      EXPECT_EQ(sent, HardwareCipher::kFailed);
      EXPECT_EQ(out, plain);
      ASSERT_TRUE(SealWith(c.cipher, KeyBytes(0x10), in));
      const std::vector<uint8_t> received = in;
      EXPECT_EQ(KeyTableDecrypt(table, config, in), HardwareCipher::kFailed);
      EXPECT_EQ(in, received);
      continue;
    }
    ASSERT_EQ(sent, HardwareCipher::kDone);
    EXPECT_TRUE(OpenWith(c.cipher, KeyBytes(*c.keyOf), out));
    EXPECT_EQ(out, plain);

    ASSERT_TRUE(SealWith(c.cipher, KeyBytes(*c.keyOf), in));
    const std::vector<uint8_t> received = in;
    ASSERT_EQ(KeyTableDecrypt(table, config, in), HardwareCipher::kDone);
    // In place: the body is the plaintext, the trailer stays as received.
    ASSERT_EQ(in.size(), received.size());
    EXPECT_EQ(std::vector<uint8_t>(in.begin(), in.begin() + clear.size()), clear);
    EXPECT_EQ(std::vector<uint8_t>(in.begin() + clear.size(), in.end()),
              std::vector<uint8_t>(received.begin() + clear.size(), received.end()));
    // A flipped bit fails and leaves the frame as received.
    std::vector<uint8_t> bad = received;
    bad[40] ^= 0x01;
    const std::vector<uint8_t> badCopy = bad;
    EXPECT_EQ(KeyTableDecrypt(table, config, bad), HardwareCipher::kFailed);
    EXPECT_EQ(bad, badCopy);
  }
}

TEST(KeyTableCipherTest, FramesThatAreNotTheKeyTablesPassUntouched) {
  KeyTable table;
  Fill(table, false);
  const uint8_t both = chip::kSecurityEncrypt | chip::kSecurityDecrypt;
  struct Case {
    const char* what;
    bool transmit;
    std::vector<uint8_t> frame;
    uint8_t config;
  } cases[] = {
      {"group TKIP received", false, Frame(false, kBroadcast, Cipher::kTkip, 2), both},
      {"a protected management frame received", false, Frame(false, kOwn, Cipher::kCcmp, 0, 0xB0), both},
      {"encryption off", true, Frame(true, kBssid, Cipher::kCcmp, 0), chip::kSecurityDecrypt},
      {"decryption off", false, Frame(false, kOwn, Cipher::kCcmp, 0), chip::kSecurityEncrypt},
      {"a frame too short for a header", false, std::vector<uint8_t>(20, 0x48), both},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> f = c.frame;
    const HardwareCipher r = c.transmit ? KeyTableEncrypt(table, c.config, f) : KeyTableDecrypt(table, c.config, f);
    EXPECT_EQ(r, HardwareCipher::kPassed);
    EXPECT_EQ(f, c.frame);
  }
  // A group TKIP frame is not sent: the TKIP engine seals none, and none
  // leaves in the clear.
  std::vector<uint8_t> group = Frame(true, kBroadcast, Cipher::kTkip, 2);
  const std::vector<uint8_t> groupCopy = group;
  EXPECT_EQ(KeyTableEncrypt(table, both, group), HardwareCipher::kFailed);
  EXPECT_EQ(group, groupCopy);

  // An unprotected frame passes both ways.
  std::vector<uint8_t> open = Frame(true, kBssid, Cipher::kCcmp, 0);
  open[1] &= ~0x40;
  const std::vector<uint8_t> copy = open;
  EXPECT_EQ(KeyTableEncrypt(table, both, open), HardwareCipher::kPassed);
  EXPECT_EQ(KeyTableDecrypt(table, both, open), HardwareCipher::kPassed);
  EXPECT_EQ(open, copy);
}

}  // namespace
}  // namespace machine
