// The scrambled WEP key text: what the adapter library's writer stores is
// read back by the driver's reader as the same key bytes for every start
// counter, and the reader's answers to texts that are cut, too long for the
// key, odd, or not hex.
#include "driver/miniport/init/key_text_scrambler.h"
#include "platform/kernel/clock/run_seed.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Key = std::vector<uint8_t>;

std::string HexText(const Key& key) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : key) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

std::string Scramble(const std::string& keyText, uint8_t start,
                     int outCharacters = kScrambledKeyTextCharacters) {
  std::vector<char> out(outCharacters + 1, '#');
  ScrambleWepKeyTextFrom(start, keyText.data(), static_cast<int>(keyText.size()), out.data(),
                         outCharacters);
  return std::string(out.data());
}

Key Descramble(const std::string& text, uint32_t maxCharacters) {
  Key out(maxCharacters / 2 + 1, 0xEE);  // one guard byte past the key
  MpDescrambleKeyText(text.c_str(), out.data(), maxCharacters);
  EXPECT_EQ(out.back(), 0xEE) << "wrote past the key bytes";
  out.pop_back();
  return out;
}

uint8_t ByteAt(const std::string& text, size_t i) {
  return static_cast<uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
}

TEST(KeyTextScrambler, EveryStartCounterRoundTrips40And104BitKeys) {
  const Key keys[] = {
      {0x01, 0x02, 0x03, 0x04, 0x05},
      {0xFF, 0x00, 0xA5, 0x5A, 0x10},
      {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC},
      {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
  };
  for (const Key& key : keys) {
    std::string keyText = HexText(key);
    for (int start = 0; start < 256; ++start) {
      SCOPED_TRACE(keyText + " from " + std::to_string(start));
      std::string stored = Scramble(keyText, static_cast<uint8_t>(start));
      ASSERT_EQ(stored.size(), 60u);
      for (char c : stored) ASSERT_TRUE(std::isxdigit(c) && !std::islower(c)) << stored;
      // Byte 0 is the counter; byte 1 undoes to the key text's length.
      ASSERT_EQ(ByteAt(stored, 0), start);
      ASSERT_EQ(KeyTextMix(ByteAt(stored, 1), static_cast<uint8_t>(start)), keyText.size());
      ASSERT_EQ(Descramble(stored, static_cast<uint32_t>(keyText.size())), key);
    }
  }
}

TEST(KeyTextScrambler, ReaderEdgeCases) {
  const Key key104 = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0};
  const std::string full104 = Scramble(HexText(key104), 0xF0);  // the counter wraps early
  const std::string full40 = Scramble("0102030405", 0x33);
  std::string lowered = full40;
  for (char& c : lowered) c = static_cast<char>(std::tolower(c));
  std::string nonHex = full40;
  nonHex[10] = 'G';
  std::string zeroed = full40;
  zeroed[10] = '0';

  struct Case {
    const char* why;
    std::string text;
    uint32_t maxCharacters;
    Key expected;
  } cases[] = {
      {"a 104-bit text read as a 40-bit key keeps its first 5 bytes", full104, 10,
       {0x10, 0x20, 0x30, 0x40, 0x50}},
      {"a 40-bit text read as a 104-bit key: the rest is 0", full40, 26,
       {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a text cut to 4 characters decodes one character", full40.substr(0, 6), 10,
       {0x00, 0, 0, 0, 0}},
      {"a text cut after 4 pairs of key text", full40.substr(0, 12), 10, {0x01, 0x02, 0, 0, 0}},
      {"an odd text ignores its lone last digit", full40.substr(0, 13), 10, {0x01, 0x02, 0, 0, 0}},
      {"shorter than its header", full40.substr(0, 3), 10, {0, 0, 0, 0, 0}},
      {"empty", "", 10, {0, 0, 0, 0, 0}},
      {"lower-case digits read as upper-case ones", lowered, 10, {1, 2, 3, 4, 5}},
      {"a non-hex digit counts as 0", nonHex, 10, Descramble(zeroed, 10)},
      {"an odd key text: the last character is a high nibble", Scramble("123456789", 7), 10,
       {0x12, 0x34, 0x56, 0x78, 0x90}},
      {"a key text that is not hex gives 0 nibbles", Scramble("Z1Z2Z3Z4Z5", 9), 10,
       {0x01, 0x02, 0x03, 0x04, 0x05}},
  };
  for (const Case& c : cases) EXPECT_EQ(Descramble(c.text, c.maxCharacters), c.expected) << c.why;
}

TEST(KeyTextScrambler, WriterEdgeCases) {
  // An empty key is the empty text; an output too small for the header too.
  EXPECT_EQ(Scramble("", 1), "");
  EXPECT_EQ(Scramble("0102030405", 1, 3), "");
  // The key text repeats over the output: a 5-character output still holds
  // the header and the first character.
  EXPECT_EQ(Descramble(Scramble("0102030405", 5, 6), 10), Key({0x00, 0, 0, 0, 0}));
  // Two stores of the same key differ when the random start differs.
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    std::array<char, 61> out{};
    ScrambleWepKeyText("0102030405", 10, out.data(), 60);
    EXPECT_EQ(Descramble(out.data(), 10), Key({1, 2, 3, 4, 5}));
    seen.insert(out.data());
  }
  EXPECT_GT(seen.size(), 1u);
}

// The start counters come from the run's seed, not from the time: the same
// seed gives the same stored texts again, another seed other ones.
TEST(KeyTextScrambler, StartCountersFollowTheRunSeed) {
  auto storesUnder = [](uint64_t seed) {
    kernel::SetRunSeed(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < 8; ++i) {
      std::array<char, 61> out{};
      ScrambleWepKeyText("0102030405", 10, out.data(), 60);
      texts.push_back(out.data());
    }
    return texts;
  };
  const auto first = storesUnder(7);
  EXPECT_EQ(storesUnder(7), first);
  EXPECT_NE(storesUnder(8), first);
  kernel::SetRunSeed(kernel::kDefaultRunSeed);
}

}  // namespace
