// The balloon window: where it stands and where its tail points for an
// anchor in each quarter of the work area, near its edges and on a monitor
// left of the primary one (worked out by hand from the placement rules);
// a live balloon with the main dialog's options: its tail tip on the
// anchor, its time-out on the virtual clock, key presses and clicks
// elsewhere not closing it, the close button pressed and released outside
// or inside, the check box reported once at the close; the closing options
// against the thread's input. Pictures go to renders/ in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "platform/afx/cursors.h"
#include "platform/afx/monitors.h"
#include "platform/afx/private_messages.h"
#include "platform/afx/system_parameters.h"
#include "platform/afx/window_timers.h"
#include "utility/shell/controls/balloon_wnd.h"

namespace {

TEST(BalloonPlacement, TailPointsAtTheAnchorFromEachQuarterAndStaysInTheWorkArea) {
  struct Case {
    const char* name;
    RECT work;
    POINT anchor;
    SIZE window;
    POINT origin;
    bool top;
    POINT base1, base2, tip;
  };
  // A 200 x 100 balloon: q = (200 - 20) / 4 = 45.
  const RECT screen{0, 0, 1024, 768};
  const Case cases[] = {
      {"lower_right", screen, {700, 600}, {200, 100}, {545, 502}, false, {135, 78}, {155, 78}, {155, 98}},
      {"lower_left", screen, {100, 600}, {200, 100}, {55, 502}, false, {65, 78}, {45, 78}, {45, 98}},
      {"upper_right", screen, {700, 50}, {200, 100}, {545, 49}, true, {135, 21}, {155, 21}, {155, 1}},
      {"upper_left", screen, {100, 50}, {200, 100}, {55, 49}, true, {65, 21}, {45, 21}, {45, 1}},
      // The tray at the right edge: the body moves 41 left, the tip leans
      // right to stay on the anchor, the base stays where it was.
      {"right_edge", screen, {1020, 760}, {200, 100}, {824, 662}, false, {135, 78}, {155, 78}, {196, 98}},
      {"left_edge", screen, {5, 50}, {200, 100}, {0, 49}, true, {65, 21}, {45, 21}, {5, 1}},
      // A task bar at the top: the body moves down, the tip's y stays.
      {"below_top_bar", RECT{0, 40, 1024, 768}, {100, 10}, {200, 100}, {55, 20}, true, {65, 21}, {45, 21}, {45, 1}},
      // A monitor left of the primary one, at negative coordinates.
      {"negative_monitor", RECT{-1280, 0, 0, 1024}, {-100, 900}, {200, 100}, {-255, 802}, false, {135, 78}, {155, 78}, {155, 98}},
      // A narrow balloon: the tail's x is kept 8 from either side.
      {"narrow", screen, {100, 50}, {40, 60}, {92, 49}, true, {25, 21}, {8, 21}, {8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CBalloonWnd::Placement p = CBalloonWnd::Place(c.window, c.anchor, c.work);
    EXPECT_EQ(p.origin.x, c.origin.x);
    EXPECT_EQ(p.origin.y, c.origin.y);
    EXPECT_EQ(p.tailAtTop, c.top);
    EXPECT_EQ(p.tail[0].x, c.base1.x);
    EXPECT_EQ(p.tail[0].y, c.base1.y);
    EXPECT_EQ(p.tail[1].x, c.base2.x);
    EXPECT_EQ(p.tail[1].y, c.base2.y);
    EXPECT_EQ(p.tail[2].x, c.tip.x);
    EXPECT_EQ(p.tail[2].y, c.tip.y);
    const RECT body = c.top ? RECT{0, 20, c.window.cx, c.window.cy} : RECT{0, 0, c.window.cx, c.window.cy - 20};
    EXPECT_TRUE(EqualRect(&p.body, &body));
  }
}

class Anchor : public CWnd {
 public:
  std::vector<WPARAM> pageChanged;
  LRESULT OnPageChanged(WPARAM wParam, LPARAM) {
    pageChanged.push_back(wParam);
    return 0;
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Anchor, CWnd)
  ON_MESSAGE(WM_PROFILE_PAGE_CHANGED, OnPageChanged)
END_MESSAGE_MAP()

class BalloonTest : public testing::Test {
 protected:
  void SetUp() override {
    afx::SetTimeSource(&clock);
    afx::SetMonitors({{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}});
    ASSERT_TRUE(anchor.CreateEx(0, "anchor", WS_POPUP, RECT{0, 0, 1024, 740}, nullptr, 0));
    anchor.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    anchor.DestroyWindow();
    afx::SetMonitors({});
    afx::SetTimeSource(nullptr);
  }
  void Settle() {
    clock.Advance(0);
    QCoreApplication::sendPostedEvents();
  }
  // A mouse event on the balloon at a point of its client area.
  void Mouse(CBalloonWnd& balloon, QEvent::Type type, POINT client) {
    const POINT origin = balloon.GetClientOrigin();
    const QPoint at(client.x + origin.x, client.y + origin.y);
    QWidget* w = balloon.GetWidget();
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  void KeyOnAnchor() {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(anchor.GetWidget(), &event);
  }
  void ClickOnAnchor() {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(anchor.GetWidget(), &event);
    }
  }
  void Save(CBalloonWnd& balloon, const std::string& name) {
    QDir().mkpath(TAMSO_RENDER_DIR);
    balloon.GetWidget()->grab().toImage().save(QString::fromStdString(std::string(TAMSO_RENDER_DIR) + "/balloon_" + name + ".png"));
  }

  afx::VirtualTimeSource clock;
  Anchor anchor;
};

TEST_F(BalloonTest, PointsAtItsAnchorOnEachSideAndTimesOutOnTheClock) {
  struct Case {
    const char* name;
    POINT at;
  };
  const Case cases[] = {{"lower_right", {1000, 730}}, {"lower_left", {30, 700}}, {"upper_right", {900, 20}}, {"upper_left", {40, 30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBalloonWnd balloon;
    balloon.SetTitleColor(0x999999);
    balloon.SetBackgroundColor(0xFFFFFF);
    ASSERT_TRUE(balloon.Create("Connected", "You are connected to the network Home.", c.at, 0x1400, &anchor, "", 5000));
    ASSERT_TRUE(balloon.IsWindowVisible());
    Save(balloon, c.name);
    RECT window;
    balloon.GetWindowRect(&window);
    EXPECT_GE(window.left, 0);
    EXPECT_LE(window.right, 1024);
    // The window's shape reaches the anchor: the tail is inside it just
    // short of its tip, and nothing of the window lies beyond the tip.
    const QRegion* shape = balloon.GetWindowShape();
    ASSERT_NE(shape, nullptr);
    const int tipX = c.at.x - window.left, tipY = c.at.y - window.top;
    const bool top = c.at.y < 370;
    // Along the tail from its tip towards the middle of its base (the
    // placement worked out above for this size).
    const SIZE size{window.right - window.left, window.bottom - window.top};
    const CBalloonWnd::Placement p = CBalloonWnd::Place(size, c.at, RECT{0, 0, 1024, 740});
    EXPECT_EQ(p.tail[2].x, tipX);
    EXPECT_EQ(p.tail[2].y, tipY);
    const double midX = (p.tail[0].x + p.tail[1].x) / 2.0;
    auto along = [&](double t) {
      return QPoint(static_cast<int>(tipX + (midX - tipX) * t), static_cast<int>(tipY + (p.tail[0].y - tipY) * t));
    };
    EXPECT_TRUE(shape->contains(along(0.25)));
    EXPECT_TRUE(shape->contains(along(0.75)));
    EXPECT_FALSE(shape->contains(QPoint(tipX, top ? tipY - 2 : tipY + 2)));
    if (c.at.x == 1000) {
      // The tray corner: the tail at the bottom on the right quarter, the
      // balloon above and left of the anchor.
      EXPECT_LT(window.bottom, c.at.y + 3);
      EXPECT_LT(window.left, c.at.x);
      EXPECT_GT(tipX, (window.right - window.left) / 2);
    }
    clock.Advance(4999);
    EXPECT_TRUE(balloon.IsWindowVisible());
    clock.Advance(1);
    EXPECT_EQ(balloon.m_hWnd, nullptr);
  }
}

TEST_F(BalloonTest, KeysAndClicksElsewhereDoNotCloseTheMainDialogsBalloon) {
  CBalloonWnd balloon;
  ASSERT_TRUE(balloon.Create("Connected", "Home", POINT{1000, 730}, 0x1400, &anchor, "", 5000));
  KeyOnAnchor();
  ClickOnAnchor();
  Settle();
  EXPECT_NE(balloon.m_hWnd, nullptr);
  // Pressed on the close button and released outside it: still open, the
  // button flat again.
  const RECT button = balloon.GetCloseButtonRect();
  const POINT inside{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  Mouse(balloon, QEvent::MouseButtonPress, inside);
  EXPECT_TRUE(balloon.GetCloseButtonState() & DFCS_PUSHED);
  Save(balloon, "close_pushed");
  Mouse(balloon, QEvent::MouseMove, POINT{2, 30});
  Mouse(balloon, QEvent::MouseButtonRelease, POINT{2, 30});
  EXPECT_NE(balloon.m_hWnd, nullptr);
  EXPECT_EQ(balloon.GetCloseButtonState(), DFCS_FLAT);
  // Hot under the mouse, then pressed and released on it: closed, and no
  // box was ticked, so the owner hears nothing.
  Mouse(balloon, QEvent::MouseMove, inside);
  EXPECT_EQ(balloon.GetCloseButtonState(), DFCS_HOT);
  Mouse(balloon, QEvent::MouseButtonPress, inside);
  Mouse(balloon, QEvent::MouseButtonRelease, inside);
  EXPECT_EQ(balloon.m_hWnd, nullptr);
  EXPECT_TRUE(anchor.pageChanged.empty());
}

TEST_F(BalloonTest, TickingTheBoxAndClosingTellsTheOwnerOnce) {
  CBalloonWnd balloon;
  ASSERT_TRUE(balloon.Create("Connected", "Home", POINT{1000, 730}, 0x1400, &anchor, "", 5000));
  balloon.GetWidget()->grab();  // painted once: the box has its place
  const RECT box = balloon.GetCheckBoxRect();
  ASSERT_FALSE(IsRectEmpty(&box));
  const POINT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  Mouse(balloon, QEvent::MouseButtonRelease, centre);
  EXPECT_TRUE(balloon.IsChecked());
  Save(balloon, "ticked");
  clock.Advance(5000);
  EXPECT_EQ(balloon.m_hWnd, nullptr);
  ASSERT_EQ(anchor.pageChanged.size(), 1u);
  EXPECT_EQ(anchor.pageChanged[0], 1u);
}

TEST_F(BalloonTest, ClosingOptionsAgainstTheThreadsInput) {
  struct Case {
    const char* name;
    DWORD options;
    int event;  // 0 key, 1 click, 2 small move, 3 large move
    bool closes;
  };
  const Case cases[] = {
      {"key_with_0x80", 0x80, 0, true},        {"key_without", 0x08, 0, false},
      {"click_with_0x08", 0x08, 1, true},      {"click_with_0x01", 0x01, 1, true},
      {"click_without", 0x80, 1, false},       {"small_move_0x40", 0x40, 2, false},
      {"large_move_0x40", 0x40, 3, true},      {"large_move_without", 0x80, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    afx::SetCursorPosition(POINT{500, 300});
    CBalloonWnd balloon;
    ASSERT_TRUE(balloon.Create("Notice", "Text", POINT{1000, 730}, c.options, &anchor, "", 0));
    if (c.event == 0) KeyOnAnchor();
    if (c.event == 1) ClickOnAnchor();
    if (c.event >= 2) {
      const int d = c.event == 2 ? 3 : 20;  // the hover tolerance is 4
      QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(500 + d, 300), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(anchor.GetWidget(), &move);
    }
    Settle();
    EXPECT_EQ(balloon.m_hWnd == nullptr, c.closes);
    ReleaseCapture();
  }
  // A time-out of 0 is none: the balloon stays.
  CBalloonWnd lasting;
  ASSERT_TRUE(lasting.Create("Notice", "Text", POINT{1000, 730}, 0x400, &anchor, "", 0));
  clock.Advance(60000);
  EXPECT_NE(lasting.m_hWnd, nullptr);
  // With 0x100 the first close request only arms the time-out.
  CBalloonWnd delayed;
  ASSERT_TRUE(delayed.Create("Notice", "Text", POINT{1000, 730}, 0x100 | 0x80, &anchor, "", 1000));
  clock.Advance(5000);
  EXPECT_NE(delayed.m_hWnd, nullptr);
  KeyOnAnchor();
  Settle();
  EXPECT_NE(delayed.m_hWnd, nullptr);
  EXPECT_EQ(delayed.GetOptions() & 0x1C0, 0x80u);
  clock.Advance(1000);
  EXPECT_EQ(delayed.m_hWnd, nullptr);
}

TEST_F(BalloonTest, ALongContentWrapsWithinHalfTheWorkArea) {
  CBalloonWnd balloon;
  std::string text;
  for (int i = 0; i < 60; ++i) text += "word ";
  ASSERT_TRUE(balloon.Create("Notice", text, POINT{1000, 730}, 0x400, &anchor, "", 0));
  RECT window;
  balloon.GetWindowRect(&window);
  // Half of the 1024 wide work area, the margins and the 24 of the inner area.
  EXPECT_LE(window.right - window.left, 512 + 16 + 24);
  EXPECT_GT(window.bottom - window.top, 100);
  Save(balloon, "wrapped");
}

}  // namespace
