// The driver module's file and width.
#include "machine/host/driver_module.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace machine {

std::optional<unsigned> ModuleWidthBits(const std::filesystem::path& file, std::string& error) {
  // e_ident: 0x7F 'E' 'L' 'F', then EI_CLASS (1: 32-bit objects, 2: 64-bit).
  std::array<char, 5> ident{};
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open the driver module " + file.string();
    return std::nullopt;
  }
  // A file shorter than five bytes fails the read and gets the same answer as one with the wrong
  // magic.
  if (!in.read(ident.data(), ident.size()) || ident[0] != '\x7F' || ident[1] != 'E' ||
      ident[2] != 'L' || ident[3] != 'F') {
    error = "the driver module " + file.string() + " is no ELF shared object";
    return std::nullopt;
  }
  if (ident[4] == 1) return 32;
  if (ident[4] == 2) return 64;
  error = "the driver module " + file.string() + " has an unknown ELF class";
  return std::nullopt;
}

std::string CheckModuleWidth(const std::filesystem::path& file, unsigned& widthBits) {
  std::string error;
  const std::optional<unsigned> width = ModuleWidthBits(file, error);
  // Set before the width is judged, so the report can show the width of a module that is refused;
  // 0 stands for unknown, and FormatReport then leaves the width out.
  widthBits = width.value_or(0);
  if (!width) return error;
  // A 64-bit host given a 32-bit file names the 32-bit tamsohost in its answer, with tamsonic.so
  // as the file that one loads.
  if (*width != kHostWidthBits) {
    return "the driver module " + file.string() + " is a " + std::to_string(*width) +
           "-bit module; this tamsohost is " + std::to_string(kHostWidthBits) +
           "-bit and loads " + std::to_string(kHostWidthBits) + "-bit modules (the " +
           std::to_string(*width) + "-bit tamsohost loads " +
           (*width == 64 ? kDriverModuleFile64 : kDriverModuleFile32) + ")";
  }
  return {};
}

}  // namespace machine
