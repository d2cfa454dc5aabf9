// The INF file parser behind the SetupAPI INF calls (setupapi_inf.h).
//
// It reads the syntax of Windows INF files:
// - ANSI text, or UTF-16LE with its byte-order mark (characters beyond
//   Latin-1 read as '?'); a UTF-8 byte-order mark is skipped;
// - "[name]" section headers, names compared without regard to case;
//   sections of the same name join in file order;
// - lines "key = value, value, ..." and lines of values without a key;
//   fields separated by commas, blanks around unquoted text dropped;
// - double-quoted text, in which "" stands for one quote and ';', ',' and
//   '=' are plain characters;
// - ';' starting a comment outside quotes;
// - a '\' that ends a line (outside quotes, before any comment) joins the
//   next line to it;
// - %key% replaced by the value of key in the [Strings] section (keys
//   without regard to case, "%%" standing for '%', an unknown key left as
//   it stands); a value substituted is cut at kMaxInfLineChars.
//
// A file is refused (malformed) when it has text before its first section,
// a header without its ']', a quote left open at the end of a line, a NUL
// byte in ANSI text, a line or section name longer than the limits below,
// or more than kMaxInfBytes bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

inline constexpr size_t kMaxInfBytes = 16 * 1024 * 1024;
inline constexpr size_t kMaxInfLineChars = 4096;     // one joined line
inline constexpr size_t kMaxInfSectionChars = 255;   // a section name

struct InfLine {
  bool hasKey = false;
  std::string key;                  // substituted, unquoted
  std::vector<std::string> fields;  // the values, substituted and unquoted
  unsigned lineNumber = 0;          // of its first physical line, from 1
};

struct InfSection {
  std::string name;
  std::vector<InfLine> lines;
};

class InfFile {
 public:
  // The parsed file, or nothing with *errorLine at the offending line.
  static std::optional<InfFile> Parse(std::string_view bytes, unsigned* errorLine = nullptr);

  const std::vector<InfSection>& Sections() const { return sections_; }
  // The section of that name (without regard to case), else nullptr.
  const InfSection* FindSection(std::string_view name) const;
  // Signature = "$Windows NT$", "$Chicago$" or "$Windows 95$" in [Version].
  bool IsWin4Style() const;

 private:
  std::vector<InfSection> sections_;
};

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace win32
