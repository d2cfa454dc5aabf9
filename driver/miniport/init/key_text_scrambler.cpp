// Both directions of the scrambled WEP key text (see key_text_scrambler.h).
#include "driver/miniport/init/key_text_scrambler.h"

#include <cstring>
#include <mutex>
#include <random>

#include "platform/kernel/clock/run_seed.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kMaxKeyTextLength = 0xFF;  // the length travels in one byte
constexpr int kHeaderBytes = 2;          // counter start and mixed length

uint8_t RandomStartCounter() {
  // A generator of its own, so that the process's C library generator is
  // left as the program set it; seeded from the run's seed (again when the
  // seed is set again), so a run is reproducible from its seed.
  static std::mutex lock;
  static std::minstd_rand generator;
  static uint64_t seededGeneration = 0;
  static bool seeded = false;
  std::lock_guard<std::mutex> guard(lock);
  const uint64_t generation = kernel::RunSeedGeneration();
  if (!seeded || seededGeneration != generation) {
    generator.seed(static_cast<std::minstd_rand::result_type>(kernel::SeedFor("wep key text")));
    seededGeneration = generation;
    seeded = true;
  }
  return static_cast<uint8_t>(generator() % 256);
}

void WriteHexByte(uint8_t byte, char* out) {
  out[0] = kHexDigits[byte >> 4];
  out[1] = kHexDigits[byte & 0x0F];
}

uint8_t HexByteAt(const char* text, size_t pair) {
  return static_cast<uint8_t>(KeyTextDigitValue(text[2 * pair]) << 4 |
                              KeyTextDigitValue(text[2 * pair + 1]));
}

}  // namespace

uint8_t KeyTextDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<uint8_t>(digit - '0');
  if (digit >= 'A' && digit <= 'F') return static_cast<uint8_t>(digit - 'A' + 10);
  if (digit >= 'a' && digit <= 'f') return static_cast<uint8_t>(digit - 'a' + 10);
  return 0;
}

void ScrambleWepKeyTextFrom(uint8_t startCounter, const char* keyText, int textLength, char* out,
                            int outCharacters) {
  if (out == nullptr || outCharacters < 0) return;
  int bytes = outCharacters / 2;
  if (keyText == nullptr || textLength <= 0 || textLength > kMaxKeyTextLength ||
      bytes < kHeaderBytes) {
    out[0] = '\0';
    return;
  }
  uint8_t counter = startCounter;
  WriteHexByte(counter, out);
  WriteHexByte(KeyTextMix(static_cast<uint8_t>(textLength), counter), out + 2);
  for (int i = kHeaderBytes; i < bytes; ++i) {
    counter = KeyTextNextCounter(counter);
    uint8_t ch = static_cast<uint8_t>(keyText[(i - kHeaderBytes) % textLength]);
    WriteHexByte(KeyTextMix(ch, counter), out + 2 * i);
  }
  out[2 * bytes] = '\0';
}

void ScrambleWepKeyText(const char* keyText, int textLength, char* out, int outCharacters) {
  ScrambleWepKeyTextFrom(RandomStartCounter(), keyText, textLength, out, outCharacters);
}

uint32_t MpDescrambleKeyText(const char* text, uint8_t* output, uint32_t maxCharacters) {
  uint32_t keyBytes = maxCharacters / 2;
  std::memset(output, 0, keyBytes);
  size_t pairs = std::strlen(text) / 2;
  if (pairs < static_cast<size_t>(kHeaderBytes)) return 0;
  uint8_t counter = HexByteAt(text, 0);
  uint32_t length = KeyTextMix(HexByteAt(text, 1), counter);
  // The decoded key text, itself hex digit pairs: character i is the high
  // (even i) or low (odd i) nibble of key byte i / 2.
  uint32_t decoded = 0;
  for (uint32_t i = 0; i < length && i < maxCharacters && kHeaderBytes + i < pairs; ++i) {
    counter = KeyTextNextCounter(counter);
    char ch = static_cast<char>(KeyTextMix(HexByteAt(text, kHeaderBytes + i), counter));
    if (i / 2 < keyBytes) {
      uint8_t nibble = KeyTextDigitValue(ch);
      output[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
    }
    ++decoded;
  }
  return decoded;
}
