// The tooltip control: a tip shows after the pointer has rested on a tool
// for the initial delay (on the window timers), tells its owner (TTN_SHOW:
// TRUE keeps the owner's placement), shows its text as plain text in the
// info colours, follows a new text at once, and goes on leaving the tool,
// a button, the auto-pop delay or deactivation (TTN_POP). Painting runs
// the custom draw protocol with the owner. Pictures go to renders/.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <string>
#include <vector>

#include "platform/afx/input/cursors.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/controls/tooltip_control.h"
#include "platform/afx/messages/window_timers.h"

namespace {

class Owner : public CWnd {
 public:
  std::vector<std::string> heard;
  // What was heard of showing and hiding, without the paint stages.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown;
    for (const std::string& h : heard)
      if (h == "show" || h == "pop") shown.push_back(h);
    return shown;
  }
  BOOL placeItself = FALSE;
  LRESULT drawAnswer = CDRF_DODEFAULT;

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == TTN_SHOW) {
      heard.push_back("show");
      if (placeItself) CWnd::FromHandle(header->hwndFrom)->SetWindowPos(nullptr, 300, 40, 90, 30, SWP_NOZORDER | SWP_NOACTIVATE);
      *result = placeItself;
      return TRUE;
    }
    if (header->code == TTN_POP) {
      heard.push_back("pop");
      return TRUE;
    }
    if (header->code == NM_CUSTOMDRAW) {
      auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
      heard.push_back(draw->dwDrawStage == CDDS_PREPAINT ? "prepaint" : "postpaint");
      *result = draw->dwDrawStage == CDDS_PREPAINT ? drawAnswer : 0;
      return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
  }
};

class ToolTipTest : public testing::Test {
 protected:
  void SetUp() override {
    afx::SetTimeSource(&clock);
    ASSERT_TRUE(owner.CreateEx(0, "owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
    ASSERT_TRUE(tool.CreateEx(0, nullptr, WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 40}, &owner, 1128));
    ASSERT_TRUE(tip.Create(&owner));
    ASSERT_TRUE(tip.AddTool(&tool, "<b>x</b>"));
    afx::SetCursorPosition(POINT{120, 70});
  }
  void TearDown() override {
    tip.DestroyWindow();
    owner.DestroyWindow();
    afx::SetTimeSource(nullptr);
  }
  void Relay(HWND window, UINT message, int x = 5, int y = 5) {
    MSG msg{window, message, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))), 0, {x, y}};
    tip.RelayEvent(&msg);
  }
  QImage Render(const char* name) {
    const QImage image = tip.GetWidget()->grab().toImage();
    QDir().mkpath(TAMSO_RENDER_DIR);
    image.save(QString(TAMSO_RENDER_DIR) + "/tooltip_" + name + ".png");
    return image;
  }
  afx::VirtualTimeSource clock;
  Owner owner;
  CWnd tool;
  CToolTipCtrl tip;
};

TEST_F(ToolTipTest, ShowsAfterTheInitialDelayBelowThePointerAndGoesAgain) {
  EXPECT_EQ(tip.GetToolCount(), 1);
  EXPECT_EQ(tip.GetTipBkColor(), GetSysColor(COLOR_INFOBK));
  EXPECT_EQ(tip.GetTipTextColor(), GetSysColor(COLOR_INFOTEXT));
  EXPECT_EQ(tip.GetMaxTipWidth(), -1);
  Relay(tool.m_hWnd, WM_MOUSEMOVE);
  clock.Advance(499);
  Relay(tool.m_hWnd, WM_MOUSEMOVE, 6, 6);  // resting on the same tool does not start over
  EXPECT_FALSE(tip.IsWindowVisible());
  clock.Advance(1);
  ASSERT_TRUE(tip.IsWindowVisible());
  EXPECT_EQ(tip.GetWindowTextString(), "<b>x</b>");
  RECT r{};
  tip.GetWindowRect(&r);
  EXPECT_EQ(r.left, 120);
  EXPECT_GT(r.top, 70);

  // Plain text in the info colours inside a frame; the markup is text, so
  // the tip is much wider than one for "x" alone.
  const QImage image = Render("plain");
  EXPECT_EQ(afx::ColourRef(image.pixel(0, 0)), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(afx::ColourRef(image.pixel(image.width() - 1, image.height() - 1)), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(afx::ColourRef(image.pixel(1, 1)), GetSysColor(COLOR_INFOBK));
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += afx::ColourRef(image.pixel(x, y)) == GetSysColor(COLOR_INFOTEXT);
  EXPECT_GT(ink, 0);
  const int markupWidth = r.right - r.left;
  tip.UpdateTipText("x", &tool);  // followed at once while shown
  EXPECT_EQ(tip.GetWindowTextString(), "x");
  tip.GetWindowRect(&r);
  EXPECT_GT(markupWidth, 2 * (r.right - r.left));

  clock.Advance(4999);
  EXPECT_TRUE(tip.IsWindowVisible());
  clock.Advance(1);  // the auto-pop delay
  EXPECT_FALSE(tip.IsWindowVisible());
  EXPECT_EQ(owner.Shown(), (std::vector<std::string>{"show", "show", "pop"}));
}

TEST_F(ToolTipTest, LeavingTheToolAButtonOrDeactivationHideIt) {
  struct Case {
    const char* name;
    bool leave, button, deactivate;
  };
  const Case cases[] = {{"leave", true, false, false}, {"button", false, true, false}, {"deactivate", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner.heard.clear();
    Relay(tool.m_hWnd, WM_MOUSEMOVE);
    clock.Advance(500);
    ASSERT_TRUE(tip.IsWindowVisible());
    if (c.leave) Relay(owner.m_hWnd, WM_MOUSEMOVE, 150, 80);
    if (c.button) Relay(tool.m_hWnd, WM_LBUTTONDOWN);
    if (c.deactivate) tip.Activate(FALSE);
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(owner.Shown(), (std::vector<std::string>{"show", "pop"}));
    // Inactive, resting on the tool shows nothing.
    if (c.deactivate) {
      Relay(tool.m_hWnd, WM_MOUSEMOVE);
      clock.Advance(1000);
      EXPECT_FALSE(tip.IsWindowVisible());
      tip.Activate(TRUE);
    }
    Relay(owner.m_hWnd, WM_MOUSEMOVE, 150, 80);
  }
  // A rectangle of a window is a tool too, by its id.
  RECT area{100, 0, 200, 50};
  ASSERT_TRUE(tip.AddTool(&owner, "area", &area, 7));
  Relay(owner.m_hWnd, WM_MOUSEMOVE, 150, 20);
  clock.Advance(500);
  EXPECT_TRUE(tip.IsWindowVisible());
  EXPECT_EQ(tip.GetWindowTextString(), "area");
}

TEST_F(ToolTipTest, OwnerPlacementAndCustomDraw) {
  owner.placeItself = TRUE;
  owner.drawAnswer = CDRF_NOTIFYPOSTPAINT;
  Relay(tool.m_hWnd, WM_MOUSEMOVE);
  clock.Advance(500);
  ASSERT_TRUE(tip.IsWindowVisible());
  RECT r{};
  tip.GetWindowRect(&r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, 90);
  owner.heard.clear();
  Render("owner_placed");
  EXPECT_EQ(owner.heard, (std::vector<std::string>{"prepaint", "postpaint"}));

  // Skipping the default draws nothing of the tip's own.
  owner.drawAnswer = CDRF_SKIPDEFAULT;
  owner.heard.clear();
  Render("skipped");
  EXPECT_EQ(owner.heard, (std::vector<std::string>{"prepaint"}));
}

}  // namespace
