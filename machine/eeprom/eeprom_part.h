// The serial EEPROM parts a board can carry: 93C46, 93C56 and 93C66 in
// 16-bit organisation. A part fixes the number of address bits clocked in
// after the opcode and the number of 16-bit words it holds. The 93C56 takes
// 8 address bits but holds 128 words: its top address bit is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace machine {

enum class EepromPart : uint8_t { k93C46, k93C56, k93C66 };

struct EepromGeometry {
  std::string_view name;  // "93C46", as printed on the part
  unsigned addressBits;   // address bits after the opcode
  unsigned words;         // 16-bit words held
};

constexpr EepromGeometry GeometryOf(EepromPart part) {
  switch (part) {
    case EepromPart::k93C46: return {"93C46", 6, 64};
    case EepromPart::k93C56: return {"93C56", 8, 128};
    case EepromPart::k93C66: return {"93C66", 8, 256};
  }
  return {"93C46", 6, 64};
}

// The part for a name such as "93C46" or "93c56"; nullopt when unknown.
std::optional<EepromPart> ParseEepromPart(std::string_view name);

}  // namespace machine
