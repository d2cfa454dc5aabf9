// The Rich Text Format reader; see rich_text.h.
#include "platform/afx/controls/rich_text.h"

#include <QTextBlockFormat>
#include <QTextDocument>
#include <cctype>
#include <cstring>
#include <vector>

namespace afx {

namespace {

constexpr int kMaxDepth = 64;

// Destinations whose contents are not text of the document.
bool Skipped(const std::string& word) {
  // Names match exactly. A field's instruction (fldinst) is dropped, but fldrslt is not listed, so
  // the result a field shows is still read as text.
  static const char* const kSkipped[] = {"fonttbl",   "stylesheet", "info",     "pict",       "object",
                                         "header",    "footer",     "headerl",  "headerr",    "footerl",
                                         "footerr",   "listtable",  "listoverridetable",      "rsidtbl",
                                         "generator", "themedata",  "datastore", "latentstyles", "filetbl",
                                         "revtbl",    "xmlnstbl",   "colorschememapping",     "fldinst"};
  for (const char* s : kSkipped)
    if (word == s) return true;
  return false;
}

// The settings that belong to a group: '{' copies the top one, '}' drops it, so a change made
// inside a group is undone at its end.
struct State {
  QTextCharFormat format;
  bool skip = false;
  bool colourTable = false;
  int unicodeSkip = 1;
};

class Reader {
 public:
  Reader(const std::string& text, QTextCursor& cursor, const QTextCharFormat& base)
      : text_(text), cursor_(cursor), base_(base) {}

  int Read() {
    // A state below the document's own group keeps the stack from being empty, which Top() relies
    // on.
    states_.push_back(State{base_, false, false, 1});
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '{') {
        ++pos_;
        if (states_.size() >= kMaxDepth) break;
        states_.push_back(states_.back());
        // A group nested in the colour table is not part of it, whereas skip is inherited, so
        // everything inside a skipped group stays skipped.
        states_.back().colourTable = false;
        // "{\*\name": an optional destination, skipped whole.
        if (text_.compare(pos_, 2, "\\*") == 0) {
          states_.back().skip = true;
          pos_ += 2;
        }
      } else if (c == '}') {
        ++pos_;
        // Stores a last colour that has no ';' after it. When there was one, this adds an invalid
        // entry instead: "{\colortbl;\red255;}" gives index 0 invalid, 1 red, 2 invalid.
        if (states_.back().colourTable) EndColour();
        if (states_.size() == 1) break;  // the document's end
        states_.pop_back();
      } else if (c == '\\') {
        ++pos_;
        ControlWord();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        Character(QChar::fromLatin1(c));
      }
    }
    return read_;
  }

 private:
  State& Top() { return states_.back(); }

  void Character(QChar c) {
    State& s = Top();
    if (s.colourTable) {
      if (c == ';') EndColour();
      return;
    }
    if (s.skip) return;
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    cursor_.insertText(QString(c), s.format);
    ++read_;
  }

  void EndColour() {
    // An entry with no components is kept as an invalid QColor: it holds its index, and \cf takes
    // it to mean the base colour.
    colours_.push_back(haveColour_ ? QColor(red_, green_, blue_) : QColor());
    haveColour_ = false;
    red_ = green_ = blue_ = 0;
  }

  void ControlWord() {
    if (pos_ >= text_.size()) return;
    const char c = text_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      switch (c) {
        case '\\':
        case '{':
        case '}': Character(QChar::fromLatin1(c)); break;
        case '~': Character(QChar(0x00A0)); break;
        case '\'': {
          // Two hexadecimal digits: a character of the document's code page.
          if (pos_ + 2 > text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_])) ||
              !std::isxdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
            // Moving to the end stops Read's loop; the text before the broken escape stays
            // inserted and counted.
            pos_ = text_.size();
            return;
          }
          const int value = std::stoi(text_.substr(pos_, 2), nullptr, 16);
          pos_ += 2;
          Character(QChar::fromLatin1(static_cast<char>(value)));
          break;
        }
        case '\r':
        case '\n': Paragraph(); break;
        default: break;  // \- \_ \| \: and the like carry no text here
      }
      return;
    }
    std::string word;
    // A control word has at most 32 letters; the rest of a longer one is
    // read and dropped.
    while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) {
      if (word.size() < 32) word += text_[pos_];
      ++pos_;
    }
    bool hasValue = false;
    long value = 0;
    bool negative = false;
    if (pos_ < text_.size() && text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int digits = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // Nine digits fit even a 32-bit long. Later digits are consumed without being added, so they
      // do not show up as text.
      if (digits++ < 9) value = value * 10 + (text_[pos_] - '0');
      hasValue = true;
      ++pos_;
    }
    if (negative) value = -value;
    // Takes one space at most; a second one is text, so "\b0  x" yields " x".
    if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;  // the word's delimiter
    Apply(word, hasValue, value);
  }

  void Apply(const std::string& word, bool hasValue, long value) {
    State& s = Top();
    // A bare toggle or a nonzero value switches on, 0 switches off: \b and \b1 are bold, \b0 is
    // not.
    const bool on = !hasValue || value != 0;
    if (Skipped(word)) {
      s.skip = true;
      return;
    }
    if (word == "colortbl") {
      s.colourTable = true;
      return;
    }
    if (s.colourTable) {
      const int v = static_cast<int>(std::max(0L, std::min(value, 255L)));
      if (word == "red") red_ = v, haveColour_ = true;
      else if (word == "green") green_ = v, haveColour_ = true;
      else if (word == "blue") blue_ = v, haveColour_ = true;
      return;
    }
    if (word == "uc") {
      s.unicodeSkip = static_cast<int>(std::max(0L, std::min(value, 8L)));
      return;
    }
    if (word == "u" && hasValue) {
      // The format writes values above 32767 as negative 16-bit numbers: -4064 becomes 61472,
      // which is 0xF020.
      const int code = value < 0 ? static_cast<int>(value + 65536) : static_cast<int>(value & 0xFFFF);
      Character(QChar(static_cast<char16_t>(code)));
      pendingSkip_ = s.skip ? 0 : s.unicodeSkip;
      return;
    }
    if (s.skip) return;
    if (word == "b") s.format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    else if (word == "i") s.format.setFontItalic(on);
    else if (word == "ul") s.format.setFontUnderline(on);
    else if (word == "ulnone") s.format.setFontUnderline(false);
    else if (word == "strike") s.format.setFontStrikeOut(on);
    else if (word == "fs" && hasValue && value > 0) s.format.setFontPointSize(std::min(value, 3276L) / 2.0);
    else if (word == "cf" && hasValue) {
      // The table is indexed from 0 with ';' closing each entry, so in "{\colortbl;\red255;}" \cf1
      // is red. \cf0, an index past the table and an invalid entry all go back to the base colour.
      if (value > 0 && static_cast<size_t>(value) < colours_.size() && colours_[value].isValid())
        s.format.setForeground(colours_[value]);
      else
        s.format.setForeground(base_.foreground());
    } else if (word == "plain") s.format = base_;
    else if (word == "par") Paragraph();
    else if (word == "line") Character(QChar(QChar::LineSeparator));
    else if (word == "tab") Character(QChar('\t'));
    else if (word == "pard") Align(Qt::AlignLeft);
    else if (word == "ql") Align(Qt::AlignLeft);
    else if (word == "qc") Align(Qt::AlignHCenter);
    else if (word == "qr") Align(Qt::AlignRight);
    else if (word == "qj") Align(Qt::AlignJustify);
  }

  void Paragraph() {
    if (Top().skip || Top().colourTable) return;
    // The new paragraph takes over the alignment of the one before, until \pard or another
    // alignment word changes it.
    QTextBlockFormat next = cursor_.blockFormat();
    cursor_.insertBlock(next, Top().format);
    ++read_;
  }

  void Align(Qt::Alignment alignment) {
    if (Top().skip) return;
    QTextBlockFormat f = cursor_.blockFormat();
    f.setAlignment(alignment);
    cursor_.setBlockFormat(f);
  }

  const std::string& text_;
  QTextCursor& cursor_;
  const QTextCharFormat base_;
  std::vector<State> states_;
  std::vector<QColor> colours_;
  size_t pos_ = 0;
  int read_ = 0;
  int pendingSkip_ = 0;
  bool haveColour_ = false;
  int red_ = 0, green_ = 0, blue_ = 0;
};

}  // namespace

int ReadRichText(const std::string& text, QTextCursor& cursor, const QTextCharFormat& base) {
  if (text.compare(0, 5, "{\\rtf") != 0) return 0;
  // The reader starts again at the opening brace; \rtf itself matches no word in Apply and has no
  // effect.
  return Reader(text, cursor, base).Read();
}

}  // namespace afx
