// DottedQuad: the four-byte version value of the update code (major,
// minor, build, revision, the first byte the most significant), as the
// device records and the package file carry it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class DottedQuad {
 public:
  DottedQuad() = default;
  // From four bytes in their order.
  static DottedQuad FromBytes(const uint8_t* bytes) {
    DottedQuad quad;
    for (int i = 0; i < 4; ++i) quad.parts_[i] = bytes[i];
    return quad;
  }
  // From the 32-bit image one DottedQuad is copied into another with: its
  // least significant byte becomes the first part.
  void SetImage(uint32_t image) {
    for (int i = 0; i < 4; ++i) parts_[i] = static_cast<uint8_t>(image >> (8 * i));
  }
  uint32_t Image() const {
    return uint32_t(parts_[0]) | uint32_t(parts_[1]) << 8 | uint32_t(parts_[2]) << 16 | uint32_t(parts_[3]) << 24;
  }
  uint8_t Part(int i) const { return parts_[i]; }
  void SetPart(int i, uint8_t value) { parts_[i] = value; }
  std::string Text() const {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts_[0], parts_[1], parts_[2], parts_[3]);
    return text;
  }
  bool operator==(const DottedQuad&) const = default;

 private:
  uint8_t parts_[4] = {0, 0, 0, 0};
};
static_assert(sizeof(DottedQuad) == 4);
