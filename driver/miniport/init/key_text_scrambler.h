// The scrambled text form of a WEP key as it is stored in the registry
// parameters DefaultKey0-3 and DefaultKeyW0-3: one definition of its
// constants and of both directions, shared by the driver's registry reader
// (MpDescrambleKeyText) and the adapter library's writer
// (ScrambleWepKeyText), so that the two cannot drift apart.
//
// The form: upper-case hex digit pairs, one byte each. Byte 0 is the start
// value of a counter; byte 1, mixed with it, is the length N of the key text;
// bytes 2.. are the key text's characters (repeated to fill the output),
// each mixed with the counter advanced once per byte. Mixing is
// byte XOR low8(counter * kKeyTextMultiplier); the counter returns to 0 when
// it passes kKeyTextCounterBound.
//
// This is obfuscation, not protection: anyone who reads the value and knows
// these constants recovers the key.
//
// Plain C++ with no platform dependency beyond the run's seed: it builds into
// the driver and into user-mode code alike.
#pragma once

#include <cstdint>

inline constexpr uint32_t kKeyTextMultiplier = 0xA7;
inline constexpr uint32_t kKeyTextCounterBound = 0xFB;
// The key text lengths of 40-bit and 104-bit keys (hex digits), and the
// length of the scrambled form the adapter library stores.
inline constexpr int kKeyText40Characters = 10;
inline constexpr int kKeyText104Characters = 26;
inline constexpr int kScrambledKeyTextCharacters = 60;

// One step of the counter and the mixing of a byte with it.
constexpr uint8_t KeyTextNextCounter(uint8_t counter) {
  return counter + 1u > kKeyTextCounterBound ? 0 : static_cast<uint8_t>(counter + 1u);
}
constexpr uint8_t KeyTextMix(uint8_t byte, uint8_t counter) {
  return static_cast<uint8_t>(byte ^ ((counter * kKeyTextMultiplier) & 0xFF));
}

// Writes the scrambled form of `keyText` (`textLength` characters) as
// `outCharacters` hex digits and a NUL into `out` (outCharacters + 1 bytes),
// with a start counter drawn from a generator seeded from the run's seed
// (platform/kernel/clock/run_seed.h). A key text that is empty or longer than 255
// characters, or an output too short for the two header bytes, gives the
// empty text.
void ScrambleWepKeyText(const char* keyText, int textLength, char* out, int outCharacters);
// The same with a given start counter.
void ScrambleWepKeyTextFrom(uint8_t startCounter, const char* keyText, int textLength, char* out,
                            int outCharacters);

// Reads the NUL-terminated scrambled `text` into maxCharacters / 2 key bytes
// at `output`. At most `maxCharacters` characters are decoded, and never
// more than the text holds; key bytes the decoded text does not supply are
// 0. A digit outside 0-9, A-F (a-f) counts as 0; a text that does not decode
// gives whatever bytes it decodes to, as no error is reported. Returns the
// number of key-text characters decoded.
uint32_t MpDescrambleKeyText(const char* text, uint8_t* output, uint32_t maxCharacters);

// The value of one hex digit (0-9, A-F, a-f), or 0 for any other character.
uint8_t KeyTextDigitValue(char digit);
