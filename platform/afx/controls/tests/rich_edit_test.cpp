// The rich edit control and its reader of the Rich Text Format: the text
// of documents compared with what unrtf (an independent reader) makes of
// them; formatting runs, colours and paragraph alignment as the format
// defines them; plain text streamed as it stands; the size requested for a
// width; drawing into a device context by twips. Pictures go to renders/.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/afx/controls/rich_edit.h"
#include "platform/afx/controls/rich_text.h"
#include "platform/afx/tests/canvas.h"

namespace {

using afx_test::Canvas;

// The text of a document as our reader reads it.
QString OurText(const std::string& rtf) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  afx::ReadRichText(rtf, cursor, QTextCharFormat());
  // toPlainText gives a newline between paragraphs, so each \par can be compared with a line break
  // in unrtf's output.
  return doc.toPlainText();
}

// The text unrtf makes of a document (its output after the header rule,
// in Latin-1), or nothing when unrtf is not there.
bool UnrtfText(const std::string& rtf, QString* text) {
  // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/tamso-rtf-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  // A short write counts as a failure too, since unrtf would then judge a different document from
  // the one our reader gets.
  if (write(fd, rtf.data(), rtf.size()) != static_cast<ssize_t>(rtf.size())) {
    close(fd);
    unlink(path);
    return false;
  }
  close(fd);
  std::string out;
  if (FILE* p = popen((std::string("unrtf --text ") + path + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // A failed run, such as the shell's status 127 for a missing command, drops any partial
    // output; the search for the rule below then fails and the result is false.
    if (pclose(p) != 0) out.clear();
  }
  // Removed only after pclose has waited for unrtf, which opens the file by its name.
  unlink(path);
  // The newline in the pattern ties the match to the end of the dashed line, however long that
  // line is.
  const size_t rule = out.find("-----------------\n");
  if (rule == std::string::npos) return false;
  // 18 is the length of the pattern with its newline, so the text starts on the line after the
  // rule.
  out = out.substr(rule + 18);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  *text = QString::fromLatin1(out.c_str());
  return true;
}

TEST(RichTextReader, ReadsTheTextOfDocumentsAsUnrtfDoes) {
  // Each document tries one thing: skipped tables, colours, escapes, hexadecimal characters,
  // nested groups, alignment, markup left alone. In "SSID:\b0  \cf1 home" the first space ends \b0
  // and the second is text, which gives "SSID: home".
  const std::vector<std::string> documents = {
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 Plain words}",
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\b SSID:\\b0  \\cf1 home\\cf0\\par next line}",
      "{\\rtf1 braces \\{x\\} and a backslash \\\\ here}",
      "{\\rtf1 caf\\'e9 na\\'efve}",
      "{\\rtf1{\\*\\generator Some writer;}{\\info{\\title secret}}visible{\\i  nested {\\b deeper}} end}",
      "{\\rtf1\\pard\\qc centred\\par\\pard\\qr right\\par\\pard left}",
      "{\\rtf1 <b>x</b> stays text}",
  };
  for (const std::string& rtf : documents) {
    SCOPED_TRACE(rtf);
    QString judged;
    // Leaves the whole test as skipped, not failed: without unrtf there is nothing to compare
    // with.
    if (!UnrtfText(rtf, &judged)) GTEST_SKIP() << "unrtf (Debian package unrtf) is not installed";
    EXPECT_EQ(OurText(rtf).toStdString(), judged.toStdString());
  }
}

TEST(RichTextReader, FormattingColoursAndAlignmentAsTheFormatDefinesThem) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  QTextCharFormat base;
  // Gives \plain a definite colour to return to after \cf1.
  base.setForeground(QColor(0, 0, 0));
  const std::string rtf =
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "\\b bold\\b0  \\i italic\\i0  \\ul under\\ulnone  {\\cf2 blue} \\cf1 red\\plain  plain\\fs30  big\\par"
      "\\qr right}";
  // 36 letters and spaces come before \par, the paragraph itself counts 1 and "right" adds 5. The
  // space that ends a control word is not counted.
  EXPECT_EQ(afx::ReadRichText(rtf, cursor, base), 42);
  struct Run {
    QString text;
    QTextCharFormat format;
  };
  std::vector<Run> runs;
  // Qt joins neighbouring text of equal format into one fragment, so each fragment is a run as the
  // reader formatted it.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) runs.push_back({it.fragment().text(), it.fragment().charFormat()});
  // Runs are compared trimmed because the spaces between words belong to one of their neighbours:
  // the run for "plain" is " plain".
  auto find = [&](const char* text) -> QTextCharFormat {
    for (const Run& r : runs)
      if (r.text.trimmed() == text) return r.format;
    // ASSERT_ macros need a function returning void, so a missing run is recorded here and an
    // empty format returned.
    ADD_FAILURE() << "no run " << text;
    return {};
  };
  EXPECT_EQ(find("bold").fontWeight(), QFont::Bold);
  EXPECT_TRUE(find("italic").fontItalic());
  EXPECT_TRUE(find("under").fontUnderline());
  EXPECT_EQ(find("blue").foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(find("red").foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(find("plain").foreground().color(), QColor(0, 0, 0));
  EXPECT_NE(find("plain").fontWeight(), QFont::Bold);
  EXPECT_DOUBLE_EQ(find("big").fontPointSize(), 15.0);  // \fs counts half-points
  EXPECT_EQ(doc.blockCount(), 2);
  // The mask removes the vertical bits that an alignment may also carry.
  EXPECT_EQ(doc.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST(RichTextReader, NotADocumentTruncatedOrTooDeep) {
  struct Case {
    const char* name;
    std::string rtf;
    int read;
    const char* text;
  };
  // The counts show where reading stops. In "ab\'4" the escape lacks a digit, so 2 characters
  // remain. In "one{\b two" the space only ends \b, which leaves "onetwo", 6. The 100-letter word
  // is consumed whole along with its space. With 200 braces the depth limit is reached before "b",
  // so just "a" is read.
  const Case cases[] = {
      {"plain text is no document", "just <b>text</b>", 0, ""},
      {"truncated in a hex character", "{\\rtf1 ab\\'4", 2, "ab"},
      {"unclosed groups", "{\\rtf1 one{\\b two", 6, "onetwo"},
      {"a long control word", "{\\rtf1 x\\" + std::string(100, 'a') + " y}", 2, "xy"},
      {"deeper than the reader goes", "{\\rtf1 a" + std::string(200, '{') + "b" + std::string(200, '}') + "}", 1, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextDocument doc;
    QTextCursor cursor(&doc);
    EXPECT_EQ(afx::ReadRichText(c.rtf, cursor, QTextCharFormat()), c.read);
    EXPECT_EQ(doc.toPlainText().toStdString(), c.text);
  }
}

// The source behind Give; at is the offset of the next byte to hand over and does not pass the
// text's size.
struct Stream {
  std::string text;
  size_t at = 0;
};

DWORD Give(DWORD_PTR cookie, BYTE* buffer, LONG size, LONG* written) {
  auto* s = reinterpret_cast<Stream*>(cookie);
  // Gives what fits in the buffer or what is left, whichever is less. Once the text is used up
  // this is 0, and a callback that writes 0 bytes marks the end of the stream.
  const size_t n = std::min(static_cast<size_t>(size), s->text.size() - s->at);
  std::memcpy(buffer, s->text.data() + s->at, n);
  s->at += n;
  *written = static_cast<LONG>(n);
  // 0 reports success; a nonzero result would tell the control to abandon the stream.
  return 0;
}

// Stands in for the dialog around the control and records each rectangle it asks for.
class Parent : public CWnd {
 public:
  std::vector<RECT> requested;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == EN_REQUESTRESIZE) {
      requested.push_back(reinterpret_cast<REQRESIZE*>(lParam)->rc);
      // TRUE marks the notification as handled, so it goes no further.
      return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

class RichEditTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, "parent", WS_POPUP, RECT{0, 0, 400, 200}, nullptr, 0));
    // Created with an empty rectangle; tests that depend on a width set it through HeightAt.
    ASSERT_TRUE(edit.Create(WS_CHILD | ES_MULTILINE | ES_READONLY, RECT{0, 0, 0, 0}, &parent, 1));
  }
  void TearDown() override { parent.DestroyWindow(); }
  LONG StreamIn(WPARAM format, const std::string& text) {
    // May live on the stack because SendMessage returns only when the message has been answered,
    // so the callback is not needed afterwards.
    Stream s{text};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&s), 0, Give};
    return edit.StreamIn(static_cast<int>(format), es);
  }
  // The height requested at a width.
  LONG HeightAt(int width) {
    const RECT r{0, 0, width, 1};
    edit.MoveWindow(r);
    edit.SetRect(&r);
    // Cleared after the move and the new rectangle, so that a request either of them caused is not
    // taken for the answer to RequestResize.
    parent.requested.clear();
    edit.RequestResize();
    EXPECT_EQ(parent.requested.size(), 1u);
    // The expectation above does not stop the function, so an empty list must be ruled out before
    // back() is used.
    return parent.requested.empty() ? 0 : parent.requested.back().bottom - parent.requested.back().top;
  }
  // Declared before edit, so edit is destroyed first and its parent object is still there.
  Parent parent;
  CRichEditCtrl edit;
};

TEST_F(RichEditTest, StreamsPlainTextAsItStandsAndRtfFormatted) {
  EXPECT_EQ(StreamIn(SF_RTF, "<b>x</b> is a name"), 0) << "not a document: nothing read as rich text";
  // 8 characters of "<b>x</b>" and 10 of " is a name": the tags count as text.
  EXPECT_EQ(StreamIn(SF_TEXT, "<b>x</b> is a name"), 18);
  EXPECT_EQ(edit.PlainText(), "<b>x</b> is a name");
  EXPECT_EQ(StreamIn(SF_RTF, "{\\rtf1 \\b bold\\b0  text}"), 9);
  // The new text takes the place of the earlier one and is not added to it.
  EXPECT_EQ(edit.PlainText(), "bold text");
}

TEST_F(RichEditTest, RequestsTheHeightItsLinesNeedAtAWidth) {
  StreamIn(SF_TEXT, "one two three four five six seven eight nine ten eleven twelve");
  // Without the event asked for, no request reaches the parent.
  parent.requested.clear();
  edit.RequestResize();
  EXPECT_TRUE(parent.requested.empty());
  edit.SetEventMask(ENM_REQUESTRESIZE);
  // 2000 is meant to be wide enough for the whole sentence, which makes this height the unit for
  // the checks below.
  const LONG oneLine = HeightAt(2000);
  const LONG narrow = HeightAt(60);
  EXPECT_GT(oneLine, 0);
  EXPECT_GE(narrow, 3 * oneLine) << "a narrow width wraps into many lines of the same height";
  // A whole multiple means that the requested height is made of lines alone, with no extra margin.
  EXPECT_EQ(narrow % oneLine, 0);
  EXPECT_LE(parent.requested.back().right, 60) << "the width taken is within the width given";
}

TEST_F(RichEditTest, DrawsIntoADeviceContextByTwips) {
  // CFM_BOLD in the mask with no CFE_BOLD in the effects asks for text that is not bold; the
  // colour applies because CFE_AUTOCOLOR is clear. Set before streaming, so the text arrives in
  // this format.
  CHARFORMATA f{sizeof(CHARFORMATA), CFM_COLOR | CFM_BOLD, 0, 0, 0, RGB(0, 0, 255), 0, 0, ""};
  ASSERT_TRUE(edit.SetDefaultCharFormat(f));
  StreamIn(SF_TEXT, "WWWW");
  Canvas canvas(100, 40, RGB(255, 255, 255));
  // A twip is 1/1440 inch, so pixels * 1440 / dpi converts: at 96 dpi, x = 20 is 300 twips and x =
  // 90 is 1350.
  const int dpi = canvas.dc.GetDeviceCaps(LOGPIXELSX);
  ASSERT_GT(dpi, 0);
  // The rectangle (20,10)-(90,35) in twips.
  FORMATRANGE range{canvas.dc.m_hDC, canvas.dc.m_hDC,
                    RECT{20 * 1440 / dpi, 10 * 1440 / dpi, 90 * 1440 / dpi, 35 * 1440 / dpi}, {}, {0, -1}};
  range.rcPage = range.rc;
  edit.FormatRange(&range, TRUE);
  // A null range draws nothing; by the message's convention it ends a series of calls and lets the
  // control drop what it cached.
  EXPECT_EQ(edit.FormatRange(nullptr, FALSE), 0);
  // Saved before the pixels are checked, so a failing run leaves its picture too.
  canvas.Save("rich_edit_format_range");
  // Blue text only inside the rectangle.
  bool inside = false;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      const COLORREF c = canvas.dc.GetPixel(x, y);
      // The limits leave out the pale pixels that antialiasing mixes from blue and the white
      // background.
      const bool blue = GetBValue(c) > 200 && GetRValue(c) < 60 && GetGValue(c) < 60;
      if (!blue) continue;
      // Allows one pixel around the rectangle 20 to 90 by 10 to 35, as the division to whole twips
      // can move an edge slightly.
      const bool in = x >= 19 && x < 91 && y >= 9 && y < 36;
      EXPECT_TRUE(in) << x << "," << y;
      inside = inside || in;
    }
  // Without this a blank canvas would pass, because the loop only checks pixels that are blue.
  EXPECT_TRUE(inside);
}

}  // namespace
