// Part names of the serial EEPROMs, as a machine description writes them.
#include "machine/eeprom/eeprom_part.h"

#include <cctype>

namespace machine {

std::optional<EepromPart> ParseEepromPart(std::string_view name) {
  for (EepromPart part : {EepromPart::k93C46, EepromPart::k93C56, EepromPart::k93C66}) {
    std::string_view known = GeometryOf(part).name;
    if (name.size() != known.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(name[i])) != known[i]) same = false;
    }
    if (same) return part;
  }
  return std::nullopt;
}

}  // namespace machine
