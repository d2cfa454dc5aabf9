// The INF parser; see inf_file.h for the syntax it reads.
#include "platform/win32/inf/inf_file.h"

#include <cctype>
#include <map>

namespace win32 {

namespace {

// Turns the bytes of an INF file into sections of keys and fields. Parse decodes the bytes, feeds
// physical lines to the Lexer until a logical line is complete, and files that line under the
// current section. Only after the last line does it build the strings table and substitute it, so
// [Strings] may stand anywhere in the file. Names are folded for look-up but kept as first
// written.
char FoldCase(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldCase(c);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The text of the file: UTF-16LE with its mark decoded to Latin-1, a UTF-8
// mark dropped, ANSI as it stands. Nothing when it holds a NUL character
// or ends in the middle of a UTF-16 character.
std::optional<std::string> DecodeText(std::string_view bytes) {
  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // The mark itself is two bytes, so an odd size means that the last character is cut in half.
    if (bytes.size() % 2 != 0) return std::nullopt;
    text.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      // The low byte comes first: 41 00 gives 0x0041, 'A'. Units above 0xFF have no Latin-1
      // character and become '?'.
      const unsigned unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
      if (unit == 0) return std::nullopt;
      text += unit <= 0xFF ? static_cast<char>(unit) : '?';
    }
  } else {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    text.assign(bytes);
  }
  // A Ctrl-Z ends the text, as in files of the DOS era.
  const size_t eof = text.find('\x1A');
  if (eof != std::string::npos) text.resize(eof);
  return text;
}

// One logical line as the lexer takes it apart.
struct RawLine {
  bool header = false;
  std::string sectionName;
  bool hasKey = false;
  std::string key;
  std::vector<std::string> fields;
  // Summed over all physical lines of the logical line, so continuations cannot get round the
  // length limit.
  size_t chars = 0;
  // The first physical line of the logical one; 0 until Parse sets it.
  unsigned lineNumber = 0;
  bool Empty() const { return !header && !hasKey && fields.empty(); }
};

// Keeps the half-read field between calls, so a logical line can span several physical ones. After
// a continued line the caller passes the same RawLine again; after a complete one it must call
// Reset, or the next line would not be tested for a header.
class Lexer {
 public:
  // Takes one physical line; false on a syntax error. `continued` is set
  // when the line ends in a continuation.
  bool Take(std::string_view text, RawLine& line, bool& continued) {
    continued = false;
    size_t i = 0;
    if (!inLine_) {
      while (i < text.size() && IsBlank(text[i])) ++i;
      // Only the start of a logical line can open a section; a '[' first on a continuation line is
      // ordinary text.
      if (i < text.size() && text[i] == '[') return TakeHeader(text.substr(i + 1), line);
      inLine_ = true;
    }
    line.chars += text.size();
    if (line.chars > kMaxInfLineChars) return false;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted_) {
        if (c == '"') {
          // A doubled quote inside quotes stands for one: "a""b" gives a"b.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field_ += '"';
            ++i;
          } else {
            quoted_ = false;
          }
        } else {
          field_ += c;
        }
        continue;
      }
      if (c == ';') break;
      if (IsBlank(c)) {
        // Leading blanks are dropped. Later ones wait in blanks_ until more text follows, so
        // trailing blanks never reach the field.
        if (!field_.empty() || fieldStarted_) blanks_ += c;
        continue;
      }
      // A backslash continues the line only with nothing but blanks or a comment after it, so
      // C:\dir keeps its own. The pending field is left as it is and goes on in the next call.
      if (c == '\\' && RestIsBlank(text.substr(i + 1))) {
        continued = true;
        return true;
      }
      if (c == '"') {
        Flush();
        // Marks the field as present even if the quotes are empty, so that "" still yields a
        // field.
        fieldStarted_ = true;
        quoted_ = true;
        continue;
      }
      // Only an '=' before the first comma, and only the first one, ends a key: a=b=c has key a
      // and field b=c, while a,b=c has no key and the fields a and b=c.
      if (c == '=' && !line.hasKey && line.fields.empty()) {
        line.hasKey = true;
        line.key = field_;
        ResetField();
        continue;
      }
      if (c == ',') {
        line.fields.push_back(field_);
        ResetField();
        sawComma_ = true;
        continue;
      }
      Flush();
      field_ += c;
    }
    if (quoted_) return false;  // quotes do not span lines
    // A comma or a key promises a field after it: "a," gives a and an empty field, and "key="
    // gives one empty field. Blank and comment lines give none and stay Empty().
    if (!field_.empty() || fieldStarted_ || sawComma_ || line.hasKey) line.fields.push_back(field_);
    ResetField();
    return true;
  }

  void Reset() {
    inLine_ = false;
    quoted_ = false;
    sawComma_ = false;
    ResetField();
  }

 private:
  static bool RestIsBlank(std::string_view rest) {
    for (char c : rest) {
      if (c == ';') return true;
      if (!IsBlank(c)) return false;
    }
    return true;
  }

  bool TakeHeader(std::string_view rest, RawLine& line) {
    const size_t close = rest.find(']');
    // close is also the length of the name, as rest starts after the '['.
    if (close == std::string_view::npos || close > kMaxInfSectionChars) return false;
    line.header = true;
    line.sectionName.assign(rest.substr(0, close));
    return true;
  }

  void Flush() {
    field_ += blanks_;
    blanks_.clear();
  }
  void ResetField() {
    field_.clear();
    blanks_.clear();
    fieldStarted_ = false;
  }

  bool inLine_ = false;
  bool quoted_ = false;
  bool fieldStarted_ = false;  // a quoted part began the field
  bool sawComma_ = false;
  std::string field_;
  std::string blanks_;  // blanks after unquoted text, kept only when more follows
};

// %key% replaced from the strings table.
std::string Substitute(const std::string& text, const std::map<std::string, std::string>& strings) {
  // One pass, in which inserted values are not searched again. With name = Disk, "%Name% 50%% %x%"
  // becomes "Disk 50% %x%": an unknown key stays with its signs, and a '%' without a partner is
  // copied with all that follows.
  if (text.find('%') == std::string::npos) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find('%', i);
    if (open == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, open - i);
    const size_t close = text.find('%', open + 1);
    if (close == std::string::npos) {
      out.append(text, open, std::string::npos);
      break;
    }
    if (close == open + 1) {
      out += '%';
    } else {
      const auto found = strings.find(Folded(std::string_view(text).substr(open + 1, close - open - 1)));
      if (found != strings.end()) {
        out += found->second;
      } else {
        out.append(text, open, close - open + 1);
      }
    }
    i = close + 1;
    // A value stays within the length of a line, however often a long
    // string is named in it.
    if (out.size() > kMaxInfLineChars) break;
  }
  if (out.size() > kMaxInfLineChars) out.resize(kMaxInfLineChars);
  return out;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

std::optional<InfFile> InfFile::Parse(std::string_view bytes, unsigned* errorLine) {
  // Stays 0 when the failure belongs to no line: too many bytes, or text that cannot be decoded.
  if (errorLine != nullptr) *errorLine = 0;
  if (bytes.size() > kMaxInfBytes) return std::nullopt;
  const std::optional<std::string> text = DecodeText(bytes);
  if (!text) return std::nullopt;

  InfFile file;
  // Holds positions, not pointers, as these stay right while sections_ grows.
  std::map<std::string, size_t> sectionIndex;  // folded name -> section
  InfSection* current = nullptr;
  Lexer lexer;
  RawLine line;
  unsigned number = 0;
  size_t start = 0;
  bool more = !text->empty();
  while (more) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) {
      end = text->size();
      more = false;
    }
    std::string_view physical(text->data() + start, end - start);
    start = end + 1;
    ++number;
    if (line.lineNumber == 0) line.lineNumber = number;
    bool continued = false;
    if (!lexer.Take(physical, line, continued)) {
      if (errorLine != nullptr) *errorLine = number;
      return std::nullopt;
    }
    // The RawLine is kept, so the next physical line adds to the same fields and count.
    if (continued && more) continue;
    lexer.Reset();
    if (line.header) {
      const std::string key = Folded(line.sectionName);
      // A repeated header adds no section; its lines join those of the first one. current is set
      // again after each push_back, which may have moved the sections.
      auto [it, added] = sectionIndex.emplace(key, file.sections_.size());
      if (added) file.sections_.push_back({line.sectionName, {}});
      current = &file.sections_[it->second];
    } else if (!line.Empty()) {
      // A line before the first header has no section to go to, so it fails the whole parse.
      if (current == nullptr) {
        if (errorLine != nullptr) *errorLine = line.lineNumber;
        return std::nullopt;
      }
      current->lines.push_back({line.hasKey, line.key, line.fields, line.lineNumber});
    }
    line = RawLine{};
  }

  // The strings table, then every key and value substituted from it.
  std::map<std::string, std::string> strings;
  if (const InfSection* table = file.FindSection("Strings")) {
    for (const InfLine& l : table->lines) {
      if (!l.hasKey) continue;
      std::string value;
      // The lexer split the value at its commas, so they are put back: x, y becomes "x,y", without
      // the blank.
      for (size_t i = 0; i < l.fields.size(); ++i) value += (i != 0 ? "," : "") + l.fields[i];
      // emplace keeps the first value of a key that is given twice.
      strings.emplace(Folded(l.key), value);
    }
  }
  for (InfSection& section : file.sections_) {
    if (EqualsNoCase(section.name, "Strings")) continue;
    for (InfLine& l : section.lines) {
      l.key = Substitute(l.key, strings);
      for (std::string& f : l.fields) f = Substitute(f, strings);
    }
  }
  return file;
}

const InfSection* InfFile::FindSection(std::string_view name) const {
  for (const InfSection& section : sections_)
    if (EqualsNoCase(section.name, name)) return &section;
  return nullptr;
}

bool InfFile::IsWin4Style() const {
  const InfSection* version = FindSection("Version");
  if (version == nullptr) return false;
  for (const InfLine& line : version->lines) {
    // The first Signature line with a value decides; later ones are not looked at.
    if (!line.hasKey || !EqualsNoCase(line.key, "Signature") || line.fields.empty()) continue;
    const std::string& s = line.fields[0];
    return EqualsNoCase(s, "$Windows NT$") || EqualsNoCase(s, "$Chicago$") || EqualsNoCase(s, "$Windows 95$");
  }
  return false;
}

}  // namespace win32
