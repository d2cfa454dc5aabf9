// Byte values as upper-case hex text and back, right-aligned, in byte order
// or reversed: the form the settings use for addresses and keys.
#pragma once

#include <cstdint>

namespace tamsolib {

// Fills `outCharacters` positions of `out` with '0' and a NUL after them,
// then writes two digits per byte from the end of the text backwards until
// the bytes or the room run out. reverse 0: the text reads in byte order,
// right-aligned; otherwise it reads in reverse byte order.
void BytesToHexText(const uint8_t* bytes, int count, char* out, int outCharacters, uint8_t reverse);

// Zeroes `outCount` bytes, then reads the text from its last character
// backwards, two digits per byte (a lone first digit is a low nibble).
// reverse 0: bytes fill `out` from its end (byte order kept, right-aligned);
// otherwise from its start.
void HexTextToBytes(const char* text, int textLength, uint8_t* out, int outCount, uint8_t reverse);

}  // namespace tamsolib
