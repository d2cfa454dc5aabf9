// DrawText, TextOut and text measurement of the device context; see gdi.h.
//
// Lines: with DT_SINGLELINE the whole text is one line; otherwise line
// breaks end lines, and with DT_WORDBREAK a line that does not fit the
// rectangle's width breaks after its last word that fits. Prefixes: unless
// DT_NOPREFIX, "&x" shows x underlined and "&&" shows one "&". Tabs expand
// to stops every eight average character widths with DT_EXPANDTABS.
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/afx/dialog_faces.h"
#include "platform/afx/gdi.h"
#include "platform/afx/gdi_internal.h"

namespace {

// Splits text into lines, then measures or paints them with the context's current font and
// colours. DrawText settles the length and calls DrawTextLines, which gets its lines from LayOut,
// shortens them if asked, and either reports their size or draws them. Measure supplies the widths
// for wrapping, ellipsis and alignment, and painting steps through tabs by the same rule, so drawn
// text matches its measured width. TextOut goes through DrawText unless the font is rotated, in
// which case it paints by itself.
struct Line {
  QString text;        // as shown
  int underline = -1;  // index into text, -1 none
};

QFont DcFont(const CDC* dc) {
  CFont* f = dc->GetCurrentFont();
  return afx::QtFont(f != nullptr ? f->m_hObject : nullptr);
}

struct Measure {
  QFontMetrics metrics;
  bool tabs;
  int tabStop;
  explicit Measure(const QFont& font, bool expandTabs)
      : metrics(font), tabs(expandTabs), tabStop(8 * std::max(1, metrics.averageCharWidth())) {}
  int Width(const QString& s) const {
    if (!tabs) return metrics.horizontalAdvance(s);
    int x = 0;
    const QStringList parts = s.split('\t');
    for (int i = 0; i < parts.size(); ++i) {
      // Moves to the next stop strictly beyond x: with stops every 48 pixels, both 48 and 50 go to
      // 96. tabStop is at least 8, so the division is always defined.
      if (i > 0) x = (x / tabStop + 1) * tabStop;
      x += metrics.horizontalAdvance(parts[i]);
    }
    return x;
  }
};

// "&File" becomes "File" with underline 0, and "R&&D" becomes "R&D" with none. If several
// characters are marked the last one wins: "&a&b" underlines index 1.
Line StripPrefixes(const QString& raw, bool prefixes) {
  Line line;
  if (!prefixes) {
    line.text = raw;
    return line;
  }
  for (int i = 0; i < raw.size(); ++i) {
    if (raw[i] == '&') {
      if (i + 1 < raw.size() && raw[i + 1] == '&') {
        line.text += '&';
        ++i;
        continue;
      }
      if (i + 1 < raw.size()) {
        line.underline = static_cast<int>(line.text.size());
        continue;
      }
      continue;  // a lone "&" at the end shows nothing
    }
    line.text += raw[i];
  }
  return line;
}

std::vector<Line> LayOut(const QString& text, UINT format, int width, const Measure& m) {
  const bool prefixes = !(format & DT_NOPREFIX);
  std::vector<Line> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back(StripPrefixes(text, prefixes));
    return lines;
  }
  QString normalised = text;
  // The pair has to go first, or "\r\n" would turn into two line breaks.
  normalised.replace("\r\n", "\n");
  normalised.replace('\r', '\n');
  for (const QString& paragraph : normalised.split('\n')) {
    if (!(format & DT_WORDBREAK)) {
      lines.push_back(StripPrefixes(paragraph, prefixes));
      continue;
    }
    // Break at spaces; a word wider than the line stands alone.
    QString current;
    const QStringList words = paragraph.split(' ');
    for (int i = 0; i < words.size(); ++i) {
      // Splitting at each space yields empty words for leading and doubled spaces, and joining
      // puts those spaces back: " a" splits into "" and "a" and is rebuilt as " a".
      const QString candidate = current.isEmpty() && i == 0 ? words[i] : current + ' ' + words[i];
      // The width is taken without prefixes, but current stays raw and is stripped once when
      // stored; stripping twice would lose the "&" that "&&" stands for. In a width of 50, two
      // words of 30 with a space of 5 need 65, so the second starts a new line.
      if (!current.isEmpty() && m.Width(StripPrefixes(candidate, prefixes).text) > width) {
        lines.push_back(StripPrefixes(current, prefixes));
        current = words[i];
      } else {
        current = candidate;
      }
    }
    // Stores the rest of the paragraph. An empty paragraph also ends here and keeps its blank
    // line.
    lines.push_back(StripPrefixes(current, prefixes));
  }
  return lines;
}

}  // namespace

int CDC::DrawText(const char* text, int count, RECT* rect, UINT format) {
  if (text == nullptr || rect == nullptr) return 0;
  const size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  return DrawTextLines(std::string(text, n), rect, format);
}

int CDC::DrawTextLines(const std::string& raw, RECT* rect, UINT format) {
  const QFont font = DcFont(this);
  const Measure m(font, (format & DT_EXPANDTABS) != 0);
  const QString text = QString::fromLocal8Bit(raw.data(), static_cast<qsizetype>(raw.size()));
  const int boxWidth = rect->right - rect->left;
  std::vector<Line> lines = text.isEmpty() ? std::vector<Line>{} : LayOut(text, format, boxWidth, m);
  const int lineHeight = m.metrics.height();

  if (format & DT_END_ELLIPSIS) {
    for (Line& line : lines) {
      if (m.Width(line.text) <= boxWidth) continue;
      QString cut = line.text;
      while (!cut.isEmpty() && m.Width(cut + "...") > boxWidth) cut.chop(1);
      // A box narrower than the dots still gets "...", since the loop above ends when nothing is
      // left to cut.
      line.text = cut + "...";
      if (line.underline >= cut.size()) line.underline = -1;
    }
  }

  int widest = 0;
  for (const Line& line : lines) widest = std::max(widest, m.Width(line.text));
  const int total = static_cast<int>(lines.size()) * lineHeight;

  // Only measures: left and top stay and nothing is painted. Two lines of 16, the wider one 70, at
  // (10, 10) give right 80 and bottom 42.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  QImage* target = Target();
  if (target == nullptr || lines.empty()) return total;

  int y = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_BOTTOM) {
      y = rect->bottom - lineHeight;
    } else if (format & DT_VCENTER) {
      y = (rect->top + rect->bottom - lineHeight) / 2;
    }
  }
  Paint p(this);
  if (!(format & DT_NOCLIP)) {
    // The clip is in image pixels, hence the added origin. A reversed rectangle is reduced to an
    // empty one, so nothing is painted.
    p.painter.setClipRegion(EffectiveClip() & QRegion(rect->left + origin_.x, rect->top + origin_.y,
                                                      std::max(0, boxWidth),
                                                      std::max(0, static_cast<int>(rect->bottom - rect->top))));
  }
  p.painter.setFont(font);
  const QColor ink = afx::QtColour(textColour_);
  for (const Line& line : lines) {
    const int w = m.Width(line.text);
    int x = rect->left;
    if (format & DT_CENTER) {
      // May lie left of the rectangle when the line is wider: a width of 100 in 0 to 60 starts at
      // -20, so both ends overhang equally.
      x = (rect->left + rect->right - w) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - w;
    }
    const int dx = x + origin_.x, dy = y + origin_.y;
    if (bkMode_ == OPAQUE) p.painter.fillRect(QRect(dx, dy, w, lineHeight), afx::QtColour(bkColour_));
    p.painter.setPen(ink);
    // Segment by segment, so that tabs land on their stops.
    const QStringList parts = m.tabs ? line.text.split('\t') : QStringList{line.text};
    int px = 0;
    for (int i = 0; i < parts.size(); ++i) {
      if (i > 0) px = (px / m.tabStop + 1) * m.tabStop;
      // QPainter places text by its baseline, so the ascent is added to the line's top.
      p.painter.drawText(QPoint(dx + px, dy + m.metrics.ascent()), parts[i]);
      px += m.metrics.horizontalAdvance(parts[i]);
    }
    if (line.underline >= 0) {
      const int u0 = m.Width(line.text.left(line.underline));
      const int u1 = m.Width(line.text.left(line.underline + 1));
      p.painter.fillRect(QRect(dx + u0, dy + m.metrics.ascent() + 1, std::max(1, u1 - u0), 1), ink);
    }
    y += lineHeight;
  }
  return total;
}

BOOL CDC::TextOut(int x, int y, const char* text, int count) {
  // A font with an escapement turns the text about its starting point
  // (900: reading upwards).
  LOGFONTA lf{};
  CFont* current = GetCurrentFont();
  if (text != nullptr && current != nullptr && current->GetLogFont(&lf) != 0 && lf.lfEscapement != 0 &&
      Target() != nullptr) {
    const size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    const QString s = QString::fromLocal8Bit(text, static_cast<qsizetype>(n));
    const QFont font = DcFont(this);
    const QFontMetrics metrics(font);
    Paint p(this);
    p.painter.translate(x + origin_.x, y + origin_.y);
    // lfEscapement counts tenths of a degree counterclockwise while QPainter turns clockwise, so
    // 900 becomes -90. The translation comes first to make the starting point the centre of the
    // turn.
    p.painter.rotate(-lf.lfEscapement / 10.0);
    if (bkMode_ == OPAQUE)
      p.painter.fillRect(QRect(0, 0, metrics.horizontalAdvance(s), metrics.height()), afx::QtColour(bkColour_));
    p.painter.setFont(font);
    p.painter.setPen(afx::QtColour(textColour_));
    p.painter.drawText(QPoint(0, metrics.ascent()), s);
    return TRUE;
  }
  // Only the corner at x, y matters here; the far edges are just distant, since nothing is
  // aligned, wrapped or clipped to them.
  RECT r{x, y, x + 100000, y + 100000};
  DrawText(text, count, &r, DT_NOPREFIX | DT_NOCLIP);
  return TRUE;
}

SIZE CDC::GetTextExtent(const char* text, int count) const {
  const QFontMetrics metrics(DcFont(this));
  const size_t n = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
  const QString s = QString::fromLocal8Bit(text, static_cast<qsizetype>(n));
  return SIZE{metrics.horizontalAdvance(s), metrics.height()};
}

BOOL CDC::GetTextMetrics(TEXTMETRICA* tm) const {
  if (tm == nullptr) return FALSE;
  const QFont font = DcFont(this);
  const QFontMetrics metrics(font);
  const afx::CellMetrics cell = afx::WindowsCellMetrics(font);
  // With a cell of 16 and an em of 13 the internal leading below is 3; an em larger than the cell
  // gives 0.
  const LONG height = cell.ascent + cell.descent;
  // The internal leading is the part of the cell above the em.
  const LONG em = QFontInfo(font).pixelSize();
  *tm = TEXTMETRICA{height, cell.ascent, cell.descent, std::max<LONG>(0, height - em), metrics.leading(),
                    metrics.averageCharWidth(), metrics.maxWidth()};
  return TRUE;
}
