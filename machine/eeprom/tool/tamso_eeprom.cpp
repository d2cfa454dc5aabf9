// tamso-eeprom: writes an EEPROM image file for a simulated board, so that a
// machine description can name it.
#include <cstdio>
#include <string_view>
#include <vector>

#include "machine/eeprom/image_file.h"
#include "machine/eeprom/tool/image_options.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  machine::ParsedImageOptions parsed = machine::ParseImageOptions(args);
  if (parsed.options.help) {
    std::fputs(machine::kImageOptionsUsage, stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tamso-eeprom: %s\n%s", parsed.error.c_str(), machine::kImageOptionsUsage);
    return 2;
  }
  std::string error =
      machine::WriteEepromImageFile(parsed.options.output, machine::ImageFor(parsed.options));
  if (!error.empty()) {
    std::fprintf(stderr, "tamso-eeprom: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
