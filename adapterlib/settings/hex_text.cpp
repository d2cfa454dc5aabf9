// Hex text conversions; see hex_text.h.
#include "adapterlib/settings/hex_text.h"

namespace tamsolib {
namespace {

// Digits 0-9, A-F and a-f; any other character is converted by the same
// arithmetic as the letters, unchecked, and kept to its low nibble.
uint8_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return uint8_t(c - '0');
  if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
  return uint8_t((c - 'A' + 10) & 0x0F);
}

}  // namespace

void BytesToHexText(const uint8_t* bytes, int count, char* out, int outCharacters, uint8_t reverse) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (outCharacters < 0) return;
  for (int i = 0; i < outCharacters; ++i) out[i] = '0';
  out[outCharacters] = '\0';
  int position = outCharacters;  // one past the digit pair being written
  for (int n = 0; n < count && position >= 2; ++n, position -= 2) {
    const uint8_t byte = reverse ? bytes[n] : bytes[count - 1 - n];
    out[position - 2] = kDigits[byte >> 4];
    out[position - 1] = kDigits[byte & 0x0F];
  }
}

void HexTextToBytes(const char* text, int textLength, uint8_t* out, int outCount, uint8_t reverse) {
  for (int i = 0; i < outCount; ++i) out[i] = 0;
  int n = 0;
  for (int position = textLength; position > 0 && n < outCount; position -= 2, ++n) {
    uint8_t byte = DigitValue(text[position - 1]);
    if (position >= 2) byte = uint8_t(byte | DigitValue(text[position - 2]) << 4);
    out[reverse ? n : outCount - 1 - n] = byte;
  }
}

}  // namespace tamsolib
