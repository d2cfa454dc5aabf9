// Fuzz target of the INF parser: any bytes parse or are refused without a
// fault, and what parses keeps the parser's own limits and look-ups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/win32/inf/inf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  unsigned errorLine = 0;
  const std::optional<win32::InfFile> inf = win32::InfFile::Parse(bytes, &errorLine);
  if (!inf) return 0;
  inf->IsWin4Style();
  for (const win32::InfSection& section : inf->Sections()) {
    if (section.name.size() > win32::kMaxInfSectionChars) std::abort();
    const win32::InfSection* found = inf->FindSection(section.name);
    if (found == nullptr || !win32::EqualsNoCase(found->name, section.name)) std::abort();
    for (const win32::InfLine& line : section.lines) {
      if (line.lineNumber == 0) std::abort();
      if (line.key.size() > win32::kMaxInfLineChars) std::abort();
      for (const std::string& field : line.fields)
        if (field.size() > win32::kMaxInfLineChars) std::abort();
    }
  }
  return 0;
}
