// EEPROM image files: the contents of a part, word 0 first, each 16-bit
// word stored low byte first, nothing else (no header). A 93C46 image is
// 128 bytes, a 93C56 image 256 bytes, a 93C66 image 512 bytes. A file of any
// other size than the part's is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "machine/eeprom/eeprom_part.h"

namespace machine {

struct EepromImageRead {
  std::vector<uint16_t> words;  // the image, when error is empty
  std::string error;            // why the file was refused
};

[[nodiscard]] EepromImageRead ReadEepromImageFile(const std::filesystem::path& path,
                                                  EepromPart part);

// Writes the words as an image file. Returns an empty string on success,
// else what went wrong.
[[nodiscard]] std::string WriteEepromImageFile(const std::filesystem::path& path,
                                               std::span<const uint16_t> words);

}  // namespace machine
