// The rich-text tooltip: the sizing search over a text of fixed-width
// words (the narrowest width with the line count of the maximum width,
// worked out by hand), the placement below the pointer on the screen and
// on monitors beside, above and left of the primary one, and the tip shown
// from a tool: a document formatted, a plain name literally, the tooltip's
// own text emptied. Pictures go to renders/ in the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <string>

#include "platform/afx/input/cursors.h"
#include "platform/afx/messages/window_timers.h"
#include "utility/shell/controls/rich_tooltip_ctrl.h"

namespace {

// `words` words of 10 pixels each, wrapped at a width, 12 pixels a line.
SIZE Words(int words, int width) {
  const int perLine = std::max(1, width / 10);
  const int lines = (words + perLine - 1) / perLine;
  return SIZE{std::min(perLine, words) * 10, lines * 12};
}

TEST(RichToolTipSizing, NarrowestWidthKeepingTheLineCountOfTheMaximumWidth) {
  struct Case {
    const char* name;
    int words, maxWidth;
    SIZE expected;
  };
  const Case cases[] = {
      // 50 px of text: one line; 5 words fit from 50 px on.
      {"short", 5, 300, {52, 14}},
      // 700 px: three lines at 300; 24 words a line keep three lines, 23 make four.
      {"long", 70, 300, {242, 38}},
      // Exactly the maximum width.
      {"full line", 30, 300, {302, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SIZE s = CRichToolTipCtrl::FitText(c.maxWidth, [&](int width) { return Words(c.words, width); });
    EXPECT_EQ(s.cx, c.expected.cx);
    EXPECT_EQ(s.cy, c.expected.cy);
  }
}

TEST(RichToolTipPlacement, BelowThePointerAndKeptOnItsMonitor) {
  struct Case {
    const char* name;
    POINT pointer;
    RECT area;
    POINT expected;
  };
  const SIZE tip{200, 50};
  const Case cases[] = {
      {"middle", {100, 100}, {0, 0, 1024, 768}, {100, 116}},
      {"right edge", {950, 100}, {0, 0, 1024, 768}, {824, 116}},
      {"bottom edge", {100, 740}, {0, 0, 1024, 768}, {100, 674}},
      {"bottom right corner", {1000, 760}, {0, 0, 1024, 768}, {824, 694}},
      {"second monitor, room", {1500, 100}, {1024, 0, 2048, 768}, {1500, 116}},
      {"second monitor, right edge", {2000, 100}, {1024, 0, 2048, 768}, {1848, 116}},
      {"monitor left of the primary", {-100, 100}, {-1280, 0, 0, 1024}, {-200, 116}},
      {"monitor above the primary", {100, -30}, {0, -768, 1024, 0}, {100, -96}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT at = CRichToolTipCtrl::Place(c.pointer, tip, c.area);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
}

class RichToolTipTest : public testing::Test {
 protected:
  void SetUp() override {
    afx::SetTimeSource(&clock);
    ASSERT_TRUE(owner.CreateEx(0, "status", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 200}, nullptr, 0));
    ASSERT_TRUE(tool.CreateEx(0, nullptr, WS_CHILD | WS_VISIBLE, RECT{200, 60, 400, 122}, &owner, 1130));
    ASSERT_TRUE(tip.Create(&owner));
    tip.SetMaxTipWidth(300);
    afx::SetCursorPosition(POINT{250, 90});
  }
  void TearDown() override {
    tip.DestroyWindow();
    owner.DestroyWindow();
    afx::SetTimeSource(nullptr);
  }
  // The pointer rests on the tool until the tip shows.
  void Hover() {
    MSG msg{tool.m_hWnd, WM_MOUSEMOVE, 0, MAKELONG(10, 10), 0, {0, 0}};
    tip.RelayEvent(&msg);
    clock.Advance(static_cast<uint64_t>(tip.GetDelayTime(TTDT_INITIAL)));
  }
  afx::VirtualTimeSource clock;
  CWnd owner, tool;
  CRichToolTipCtrl tip;
};

TEST_F(RichToolTipTest, ShowsADocumentFormattedAndANameLiterally) {
  EXPECT_TRUE(tip.IsKindOf(RUNTIME_CLASS(CToolTipCtrl)));
  struct Case {
    const char* name;
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"document", "{\\rtf1 \\b SSID:\\b0  home\\par BSSID: 00:11:22:33:44:55}", "SSID: home\nBSSID: 00:11:22:33:44:55"},
      {"plain name", "<b>x</b>", "<b>x</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tip.AddTool(&tool, c.text));
    Hover();
    ASSERT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.RichEdit().PlainText(), c.shown);
    EXPECT_EQ(tip.GetWindowTextString(), "") << "the tooltip draws no text of its own";
    RECT r{};
    tip.GetWindowRect(&r);
    EXPECT_EQ(r.left, 250);
    EXPECT_EQ(r.top, 106);
    EXPECT_LE(r.right - r.left, 300 + 2 + 5);
    const QImage image = tip.GetWidget()->grab().toImage();
    QDir().mkpath(TAMSO_RENDER_DIR);
    image.save(QString(TAMSO_RENDER_DIR) + "/rich_tooltip_" + c.name + ".png");
    // The tip's colours: its frame, its background, and text drawn by the
    // rich edit in the tip's text colour.
    EXPECT_EQ(afx::ColourRef(image.pixel(0, 0)), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(afx::ColourRef(image.pixel(1, image.height() - 2)), GetSysColor(COLOR_INFOBK));
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += afx::ColourRef(image.pixel(x, y)) == GetSysColor(COLOR_INFOTEXT);
    EXPECT_GT(ink, 0);
    tip.Pop();
    tip.DelTool(&tool);
  }
}

}  // namespace
