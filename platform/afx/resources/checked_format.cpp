// The checked formatter: each conversion is validated against its argument
// and formatted on its own, with the length modifier the argument's real
// type needs; see checked_format.h.
#include "platform/afx/resources/checked_format.h"

#include <cstdio>
#include <cstring>

namespace afx {

namespace {

// Formats text piece by piece, so that the C library never sees a conversion its argument does not
// fit. FormatArguments walks the format, collects the flags, width and precision of each
// conversion and passes them with the next argument to Render. Render compares the conversion
// letter with the argument's kind and appends the text, or answers false. The pieces gather in a
// local string that reaches the caller only when every conversion succeeded and no argument is
// left over.
bool Render(const std::string& spec, bool left, int width, int precision, char conversion, const FormatArgument& a,
            std::string* out) {
  char buffer[512];
  // Stays -1 when the letter and the kind do not match, which the check after the switch turns
  // into a refusal.
  int n = -1;
  switch (conversion) {
    case 'd':
    case 'i':
      // Integers are stored as long long, so the modifier is always ll: "%5" with d becomes
      // "%5lld".
      if (a.kind == FormatArgument::Kind::kSigned) n = std::snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(), a.i);
      else if (a.kind == FormatArgument::Kind::kUnsigned) n = std::snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(), static_cast<long long>(a.u));
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      if (a.kind == FormatArgument::Kind::kUnsigned) n = std::snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(), a.u);
      else if (a.kind == FormatArgument::Kind::kSigned)
        n = std::snprintf(buffer, sizeof buffer, (spec + "ll" + conversion).c_str(), static_cast<unsigned long long>(a.i));
      break;
    case 'c':
      if (a.kind == FormatArgument::Kind::kSigned || a.kind == FormatArgument::Kind::kUnsigned)
        n = std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(),
                          static_cast<int>(a.kind == FormatArgument::Kind::kSigned ? a.i : static_cast<long long>(a.u)));
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      if (a.kind == FormatArgument::Kind::kFloating) n = std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), a.d);
      break;
    case 's':
      if (a.kind == FormatArgument::Kind::kText) {
        // Texts may be longer than the buffer, so they are padded here.
        std::string text = a.s != nullptr ? a.s : "(null)";
        // Precision counts bytes, not characters, so it can cut a multibyte character in two.
        if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
        // Width 8 with "abc" gives five spaces; a text as long as the width or longer gets none.
        const std::string pad(width > static_cast<int>(text.size()) ? static_cast<size_t>(width) - text.size() : 0, ' ');
        *out += left ? text + pad : pad + text;
        return true;
      }
      break;
    default:
      break;
  }
  // Also refuses output that would be cut off: "%600d" needs 600 characters and the buffer holds
  // 511 plus the terminator.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
  out->append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

bool FormatArguments(const char* format, const std::vector<FormatArgument>& arguments, std::string* out) {
  // Emptied first, so each false return below leaves an empty result.
  out->clear();
  if (format == nullptr) return false;
  std::string result;
  size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      result += *p;
      continue;
    }
    // A literal percent sign uses up no argument.
    if (p[1] == '%') {
      result += '%';
      ++p;
      continue;
    }
    std::string spec = "%";
    bool left = false;
    int width = 0, precision = -1;
    ++p;
    // The end test is needed because strchr also finds the terminating zero, and the loop would
    // run past the format.
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
      left = left || *p == '-';
      spec += *p++;
    }
    // The limit keeps width from overflowing. In "%12345d" it stops after 1234, and the 5 is then
    // taken as the conversion letter and refused.
    while (*p >= '0' && *p <= '9' && width < 1000) {
      width = width * 10 + (*p - '0');
      spec += *p++;
    }
    if (*p == '.') {
      spec += *p++;
      // A dot without digits means precision 0, while -1 means none was given.
      precision = 0;
      while (*p >= '0' && *p <= '9' && precision < 1000) {
        precision = precision * 10 + (*p - '0');
        spec += *p++;
      }
    }
    // Length modifiers say what the caller passed; the argument's own kind
    // decides here, so they are dropped.
    while (*p != '\0' && std::strchr("hlLqjzt", *p) != nullptr) ++p;
    // Refuses a format that ends inside a conversion, one with too few arguments, and a spec
    // longer than the percent sign plus eleven characters.
    if (*p == '\0' || next >= arguments.size() || spec.size() > 12) return false;
    if (!Render(spec, left, width, precision, *p, arguments[next++], &result)) return false;
  }
  // Arguments left over count as a mismatch too.
  if (next != arguments.size()) return false;
  *out = std::move(result);
  return true;
}

}  // namespace afx
