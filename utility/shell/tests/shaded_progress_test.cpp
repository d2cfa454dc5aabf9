// The shaded progress bar: how far the bar fills for range and position,
// the lines along its edges and the shadow columns after its end, the
// percentage from the position, a short vertical bar as one outlined
// rectangle, and the marquee's stripes stepping one pixel per 25 ms on the
// virtual clock. Pictures go to renders/ in the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <string>

#include "platform/afx/messages/window_timers.h"
#include "utility/shell/controls/shaded_progress_ctrl.h"

namespace {

// The default bar colour 0xCC6666 with the shade step of 20 per channel,
// worked out by hand: a channel is left as it is where the step would pass
// 255 (blue of the third light shade).
constexpr COLORREF kBase = 0xCC6666;
constexpr COLORREF kLight1 = 0xE07A7A;
constexpr COLORREF kLight2 = 0xF48E8E;
constexpr COLORREF kLight3 = 0xF4A2A2;
constexpr COLORREF kDark1 = 0xB85252;
constexpr COLORREF kDark2 = 0xA43E3E;

COLORREF At(const QImage& image, int x, int y) { return afx::ColourRef(image.pixel(x, y)); }

void Save(const QImage& image, const std::string& name) {
  QDir().mkpath(TAMSO_RENDER_DIR);
  image.save(QString::fromStdString(std::string(TAMSO_RENDER_DIR) + "/progress_" + name + ".png"));
}

class ShadedProgressTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(parent.CreateEx(0, "parent", WS_POPUP, RECT{0, 0, 400, 100}, nullptr, 0)); }
  void TearDown() override { parent.DestroyWindow(); }
  QImage Render(CShadedProgressCtrl& bar) { return bar.GetWidget()->grab().toImage(); }
  CWnd parent;
};

TEST(ShadedProgressShades, StepsStopAtTheChannelLimitsAndTheMidShadowRoundsDown) {
  struct Case {
    COLORREF dark, button, mid;
  };
  // Channel by channel: button + floor((dark - button) / 2).
  const Case cases[] = {
      {0x404040, 0x808080, 0x606060},
      {0x414141, 0x808080, 0x606060},  // -63 / 2 rounds down to -32
      {0x808080, 0x414141, 0x606060},  // +63 / 2 rounds down to +31
      {0x000000, 0xFFFFFF, 0x7F7F7F},
  };
  for (const Case& c : cases) EXPECT_EQ(CShadedProgressCtrl::MidShadow(c.dark, c.button), c.mid) << std::hex << c.dark;
  EXPECT_EQ(CShadedProgressCtrl::Lighten(0xF0EB10), 0xF0FF24u);  // green reaches 255, blue would pass it
  EXPECT_EQ(CShadedProgressCtrl::Darken(0x13FF14), 0x13EB00u);   // 0x13 is below the step and stays
}

TEST_F(ShadedProgressTest, FillsByRangeAndPositionWithShadowColumnsAfterTheBar) {
  struct Case {
    const char* name;
    int lower, upper, position, width;
    int filled;  // columns of the bar
  };
  const Case cases[] = {
      {"half_of_201", 0, 100, 50, 201, 100},  // 100.5 truncated
      {"full", 0, 100, 100, 201, 201},
      {"offset_range", 50, 150, 75, 200, 50},
      {"beyond_upper_is_clamped", 0, 10, 30, 120, 120},
      {"empty_range", 5, 5, 5, 120, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CShadedProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, c.width, 20}, &parent, 2000));
    bar.SetShowPercent(false);
    bar.SetRange32(c.lower, c.upper);
    bar.SetPos(c.position);
    const QImage image = Render(bar);
    Save(image, c.name);
    const int R = c.filled;
    if (R > 0) {
      // The Part's line steps on (0, 0, R, 20).
      EXPECT_EQ(At(image, 0, 10), kBase);          // left edge
      EXPECT_EQ(At(image, R / 2, 16), kLight1);    // B-4
      EXPECT_EQ(At(image, R / 2, 2), kLight1);     // T+2
      EXPECT_EQ(At(image, R / 2, 15), kLight2);    // B-5
      EXPECT_EQ(At(image, R / 2, 17), kBase);      // B-3
      EXPECT_EQ(At(image, R / 2, 18), kDark1);     // B-2
      EXPECT_EQ(At(image, R / 2, 0), kDark1);      // T
      EXPECT_EQ(At(image, R / 2, 19), kDark2);     // B-1
      EXPECT_EQ(At(image, R - 1, 10), kDark2);     // the last column
      EXPECT_EQ(At(image, R / 2, 10), kLight3);    // the inside keeps the fill
      if (R < c.width) {
        EXPECT_EQ(At(image, R, 10), CShadedProgressCtrl::MidShadow(0x404040, 0x808080));
      }
      if (R + 1 < c.width) {
        EXPECT_EQ(At(image, R + 1, 10), GetSysColor(COLOR_BTNSHADOW));
      }
    }
    for (int x = R + 2; x < c.width; x += 7) ASSERT_EQ(At(image, x, 10), GetSysColor(COLOR_BTNFACE)) << x;
    bar.DestroyWindow();
  }
}

TEST_F(ShadedProgressTest, PercentageComesFromThePosition) {
  // What the control draws over the bar, compared with the same text drawn
  // by the device context on the bar without it.
  struct Case {
    int position;
    const char* text;
  };
  const Case cases[] = {{50, "50"}, {100, "100"}, {0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CShadedProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 201, 20}, &parent, 2000));
    bar.SetRange32(0, 100);
    bar.SetPos(c.position);
    bar.SetShowPercent(false);
    QImage expected = Render(bar);
    bar.SetShowPercent(true);
    const QImage shown = Render(bar);
    Save(shown, std::string("percent_") + c.text);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(201, 20, 1, 32, nullptr);
    HGDIOBJ old = dc.SelectObject(bitmap.m_hObject);
    *dc.Target() = expected.convertToFormat(QImage::Format_RGB32);
    dc.SetBkMode(TRANSPARENT);
    RECT area{0, 0, 201, 20};
    dc.DrawText(c.text, -1, &area, DT_CENTER);
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), *dc.Target());
    EXPECT_NE(shown.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    dc.SelectObject(old);
    bar.DestroyWindow();
  }
}

TEST_F(ShadedProgressTest, VerticalBarsFillFromTheBottomAndAShortOneIsOneRectangle) {
  CShadedProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | PBS_VERTICAL, RECT{0, 0, 20, 30}, &parent, 2000));
  bar.SetShowPercent(false);
  bar.SetRange32(0, 10);
  bar.SetPos(1);  // 3 pixels high
  QImage image = Render(bar);
  Save(image, "vertical_short");
  for (int x = 0; x < 20; ++x) {
    EXPECT_EQ(At(image, x, 27), kDark1) << x;
    EXPECT_EQ(At(image, x, 29), kDark1) << x;
    EXPECT_EQ(At(image, x, 26), GetSysColor(COLOR_BTNFACE)) << x;
  }
  EXPECT_EQ(At(image, 0, 28), kDark1);
  EXPECT_EQ(At(image, 19, 28), kDark1);
  for (int x = 1; x < 19; ++x) EXPECT_EQ(At(image, x, 28), kBase) << x;

  bar.SetPos(5);  // 15 pixels: rows 15 to 29
  image = Render(bar);
  Save(image, "vertical_half");
  EXPECT_EQ(At(image, 10, 14), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(image, 10, 15), kBase);   // the top line
  EXPECT_EQ(At(image, 0, 20), kDark1);   // the left column
  EXPECT_EQ(At(image, 2, 20), kLight1);  // L+2
  EXPECT_EQ(At(image, 3, 20), kLight2);  // L+3
  EXPECT_EQ(At(image, 10, 28), kDark1);  // B-2
  EXPECT_EQ(At(image, 10, 29), kDark2);  // B-1
  EXPECT_EQ(At(image, 10, 20), kLight3);
  bar.DestroyWindow();
}

TEST_F(ShadedProgressTest, MarqueeStripesStepOnePixelEvery25Milliseconds) {
  afx::VirtualTimeSource clock;
  afx::SetTimeSource(&clock);
  CShadedProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 20}, &parent, 2000));
  bar.SetShowPercent(false);
  bar.SetRange32(0, 100);
  bar.SetPos(0);
  bar.SetMarquee(TRUE);
  EXPECT_TRUE(afx::HasWindowTimer(bar.m_hWnd, 100));
  const QImage start = Render(bar);
  Save(start, "marquee_0");
  // The bar is full: no button face anywhere, and stripes of the shades.
  bool sawDark2 = false;
  for (int x = 0; x < 200; ++x) {
    ASSERT_NE(At(start, x, 10), GetSysColor(COLOR_BTNFACE)) << x;
    sawDark2 = sawDark2 || At(start, x, 10) == kDark2;
  }
  EXPECT_TRUE(sawDark2);

  clock.Advance(24);
  EXPECT_EQ(bar.m_nMarqueePos, 0);
  clock.Advance(1);
  EXPECT_EQ(bar.m_nMarqueePos, 1);
  clock.Advance(25 * 6);
  EXPECT_EQ(bar.m_nMarqueePos, 7);
  const QImage moved = Render(bar);
  Save(moved, "marquee_7");
  for (int x = 30; x < 170; ++x) ASSERT_EQ(At(moved, x, 10), At(start, x - 7, 10)) << x;
  // Another window timer of the control does not move the stripes.
  bar.SendMessage(WM_TIMER, 7, 0);
  EXPECT_EQ(bar.m_nMarqueePos, 7);
  clock.Advance(25 * 13);
  EXPECT_EQ(bar.m_nMarqueePos, 0);  // 20 steps make one cycle

  bar.SetMarquee(FALSE);
  EXPECT_FALSE(afx::HasWindowTimer(bar.m_hWnd, 100));
  clock.Advance(1000);
  EXPECT_EQ(bar.m_nMarqueePos, 0);
  bar.DestroyWindow();
  afx::SetTimeSource(nullptr);
}

TEST_F(ShadedProgressTest, ThePositionStaysInTheRange) {
  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD, RECT{0, 0, 100, 10}, &parent, 2001));
  struct Step {
    const char* what;
    int lower, upper, position, expected;
  };
  const Step steps[] = {
      {"inside", 0, 100, 40, 40}, {"above", 0, 100, 140, 100}, {"below", 10, 20, 3, 10}, {"negative", -50, -10, -30, -30}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    bar.SetRange32(s.lower, s.upper);
    bar.SetPos(s.position);
    EXPECT_EQ(bar.GetPos(), s.expected);
    int lower = 0, upper = 0;
    bar.GetRange(lower, upper);
    EXPECT_EQ(lower, s.lower);
    EXPECT_EQ(upper, s.upper);
  }
  bar.SetRange32(0, 100);
  bar.SetPos(80);
  bar.SetRange32(0, 50);  // a narrower range pulls the position in
  EXPECT_EQ(bar.GetPos(), 50);
  bar.DestroyWindow();
}

}  // namespace
