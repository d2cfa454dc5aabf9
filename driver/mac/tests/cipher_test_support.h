// Test helpers for the cipher tests: hex texts to bytes, and byte runs in
// heap blocks of exactly their length, so that the sanitizers see any read
// or write past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Hex digits to bytes; spaces, '|' and ':' between digits are ignored.
inline Bytes Hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ' || c == '|' || c == ':') continue;
    else throw std::invalid_argument("not a hex digit");
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

inline Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A heap block of exactly `bytes.size()` bytes holding `bytes`.
struct ExactBlock {
  explicit ExactBlock(const Bytes& bytes)
      : size(bytes.size()), data(new uint8_t[bytes.size()]) {
    std::copy(bytes.begin(), bytes.end(), data.get());
  }
  explicit ExactBlock(size_t n) : size(n), data(new uint8_t[n]()) {}
  Bytes ToBytes() const { return Bytes(data.get(), data.get() + size); }
  size_t size;
  std::unique_ptr<uint8_t[]> data;
};
