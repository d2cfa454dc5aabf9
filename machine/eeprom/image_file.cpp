// Reading and writing EEPROM image files (little-endian 16-bit words).
#include "machine/eeprom/image_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace machine {

// Moves EEPROM images between memory and raw files and reports file errors as text. The reader
// compares the file size with the part's before opening the file, so a missing or wrongly sized
// file yields an error and no words; callers test the error first. The writer takes any number of
// words and knows no part, so a size mismatch shows up on reading.
EepromImageRead ReadEepromImageFile(const std::filesystem::path& path, EepromPart part) {
  EepromImageRead result;
  const EepromGeometry geometry = GeometryOf(part);
  const uintmax_t expectedBytes = uintmax_t{geometry.words} * 2;

  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    result.error = "eeprom image " + path.string() + ": " + ec.message();
    return result;
  }
  if (size != expectedBytes) {
    result.error = "eeprom image " + path.string() + ": " + std::to_string(size) +
                   " bytes, but a " + std::string(geometry.name) + " image is " +
                   std::to_string(expectedBytes) + " bytes (" + std::to_string(geometry.words) +
                   " words)";
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes(expectedBytes);
  // Also catches a file that could not be opened, since reading from such a stream fails.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    result.error = "eeprom image " + path.string() + ": cannot be read";
    return result;
  }
  result.words.resize(geometry.words);
  for (size_t i = 0; i < result.words.size(); ++i) {
    result.words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return result;
}

std::string WriteEepromImageFile(const std::filesystem::path& path,
                                 std::span<const uint16_t> words) {
  std::vector<char> bytes;
  bytes.reserve(words.size() * 2);
  for (uint16_t word : words) {
    bytes.push_back(static_cast<char>(word & 0xFF));
    bytes.push_back(static_cast<char>(word >> 8));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return "eeprom image " + path.string() + ": cannot be created";
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test after it also catches data that could not be written
  // out at that point.
  out.close();
  if (!out) return "eeprom image " + path.string() + ": cannot be written";
  return {};
}

}  // namespace machine
