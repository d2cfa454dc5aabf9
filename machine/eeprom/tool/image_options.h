// Command-line options of tamso-eeprom: which image to write for which part.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/eeprom/default_image.h"

namespace machine {

struct ImageOptions {
  enum class Kind : uint8_t { kBoard, kBlank, kBadSignature };
  Kind kind = Kind::kBoard;
  EepromPart part = EepromPart::k93C46;
  BoardData board = DefaultBoardData();
  std::string output;
  bool help = false;
};

struct ParsedImageOptions {
  ImageOptions options;
  std::string error;  // empty when the arguments were understood
};

// Parses the arguments after the program name.
ParsedImageOptions ParseImageOptions(std::span<const std::string_view> args);

// The words to write for the options.
std::vector<uint16_t> ImageFor(const ImageOptions& options);

extern const char kImageOptionsUsage[];

}  // namespace machine
