// Parsing the options of tamso-eeprom.
#include "machine/eeprom/tool/image_options.h"

#include <charconv>
#include <optional>

namespace machine {

// Turns the command line into ImageOptions and those options into the words of an image.
// ParseImageOptions goes through the arguments once, using helpers that return nullopt for
// malformed text, and stops at the first error. Options left out keep the defaults of
// ImageOptions, and a repeated option overrides the earlier one. ImageFor looks at neither the
// error nor the help flag, so callers check both before using its result.
const char kImageOptionsUsage[] =
    "usage: tamso-eeprom [options] OUTPUT\n"
    "Writes an EEPROM image file for a simulated board.\n"
    "  --part NAME          93C46 (default), 93C56 or 93C66\n"
    "  --mac XX:XX:XX:XX:XX:XX  station address (default 02:54:4D:53:00:01)\n"
    "  --rf TYPE            RF chip type, 0-15 or a name such as RfZpx6B01 (default 9)\n"
    "  --version N          EEPROM version (default 0x105)\n"
    "  --channel-plan N     channel plan byte, 0-255 (default 0)\n"
    "  --led-type N         LED type, 0-7 (default 1)\n"
    "  --blank              every word 0xFFFF\n"
    "  --bad-signature      the board image with a wrong signature\n"
    "Numbers are decimal or 0x-prefixed hexadecimal.\n";

namespace {

struct RfName {
  std::string_view name;
  uint8_t type;
};
constexpr RfName kRfNames[] = {
    {"RfType1", board_data::RfType1},         {"RfRfmd", board_data::RfRfmd},
    {"RfPhilips", board_data::RfPhilips},     {"RfMaxim", board_data::RfMaxim},
    {"RfGct", board_data::RfGct},             {"RfRfmd2", board_data::RfRfmd2},
    {"RfMaxim2822", board_data::RfMaxim2822}, {"RfMaxim2825", board_data::RfMaxim2825},
    {"RfZpx6B01", board_data::RfZpx6B01},     {"RfZpx6B02", board_data::RfZpx6B02},
    {"RfZpx6B01v2", board_data::RfZpx6B01v2},
};

// Accepts a number only if the whole text is digits of its base and the value is at most limit. A
// leading zero does not mean octal: "010" is 10.
std::optional<unsigned> ParseNumber(std::string_view text, unsigned limit) {
  int base = 10;
  // The size check leaves a bare "0x" unstripped; it is then read as decimal, stops at the x and
  // is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The end check catches trailing characters such as "12a", ec catches overflow of unsigned, and
  // the limit is compared last. A minus sign is refused because from_chars does not take one for
  // unsigned types.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > limit) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::array<uint8_t, 6>> ParseMac(std::string_view text) {
  std::array<uint8_t, 6> mac{};
  // Six pairs and five colons make 17 characters. With the length fixed here, the indexing below
  // stays in range.
  if (text.size() != 17) return std::nullopt;
  for (size_t i = 0; i < 6; ++i) {
    std::string_view pair = text.substr(i * 3, 2);
    if (i < 5 && text[i * 3 + 2] != ':') return std::nullopt;
    unsigned byte = 0;
    auto [end, ec] = std::from_chars(pair.data(), pair.data() + 2, byte, 16);
    // Both characters must be consumed: for "0g" from_chars succeeds on the 0 but ends one
    // character early.
    if (ec != std::errc() || end != pair.data() + 2) return std::nullopt;
    mac[i] = static_cast<uint8_t>(byte);
  }
  return mac;
}

// Names are matched exactly, including case, before the text is tried as a number. A number needs
// no entry in the table, only to fit the mask.
std::optional<uint8_t> ParseRf(std::string_view text) {
  for (const RfName& rf : kRfNames) {
    if (rf.name == text) return rf.type;
  }
  if (auto number = ParseNumber(text, board_data::kRfChipTypeMask)) return static_cast<uint8_t>(*number);
  return std::nullopt;
}

}  // namespace

ParsedImageOptions ParseImageOptions(std::span<const std::string_view> args) {
  ParsedImageOptions parsed;
  ImageOptions& o = parsed.options;
  // Returns a copy of parsed, so a failed result still holds the options set before the error.
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Help ends parsing at once without an error, even when no output was given; later arguments
    // are not examined.
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      return parsed;
    }
    if (arg == "--blank") {
      o.kind = ImageOptions::Kind::kBlank;
      continue;
    }
    if (arg == "--bad-signature") {
      // Shares one field with --blank, so the later of the two wins.
      o.kind = ImageOptions::Kind::kBadSignature;
      continue;
    }
    if (arg.starts_with("--")) {
      if (i + 1 >= args.size()) return fail(std::string(arg) + " needs a value");
      // Advancing i here keeps the loop from seeing the value as an argument of its own. Whatever
      // follows is taken as the value, even text that starts with dashes.
      std::string_view value = args[++i];
      if (arg == "--part") {
        auto part = ParseEepromPart(value);
        if (!part) return fail("unknown EEPROM part " + std::string(value));
        o.part = *part;
      } else if (arg == "--mac") {
        auto mac = ParseMac(value);
        if (!mac) return fail("not a station address: " + std::string(value));
        o.board.stationAddress = *mac;
      } else if (arg == "--rf") {
        auto rf = ParseRf(value);
        if (!rf) return fail("unknown RF chip type " + std::string(value));
        o.board.rfChipType = *rf;
      } else if (arg == "--version") {
        auto version = ParseNumber(value, 0xFFFF);
        if (!version) return fail("not an EEPROM version: " + std::string(value));
        o.board.version = static_cast<uint16_t>(*version);
      } else if (arg == "--channel-plan") {
        auto plan = ParseNumber(value, 0xFF);
        if (!plan) return fail("not a channel plan byte: " + std::string(value));
        o.board.channelPlan = static_cast<uint8_t>(*plan);
      } else if (arg == "--led-type") {
        auto led = ParseNumber(value, 7);
        if (!led) return fail("not an LED type (0-7): " + std::string(value));
        o.board.ledType = static_cast<uint8_t>(*led);
      } else {
        return fail("unknown option " + std::string(arg));
      }
      continue;
    }
    if (!o.output.empty()) return fail("more than one output file");
    o.output = std::string(arg);
  }
  // Checked after the loop because the output may stand before, between or after the options.
  if (o.output.empty()) return fail("no output file");
  return parsed;
}

std::vector<uint16_t> ImageFor(const ImageOptions& options) {
  switch (options.kind) {
    // A blank image depends on the part alone, so any board options given with it have no effect.
    case ImageOptions::Kind::kBlank: return BlankEepromImage(options.part);
    case ImageOptions::Kind::kBadSignature: return BadSignatureEepromImage(options.board, options.part);
    case ImageOptions::Kind::kBoard: break;
  }
  return BuildEepromImage(options.board, options.part);
}

}  // namespace machine
