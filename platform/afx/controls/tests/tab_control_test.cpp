// The tab control: texts set and read by TCM_SETITEM / TCM_GETITEM (text
// field only); tabs as wide as their texts until TCS_FIXEDWIDTH is added
// with ModifyStyle, then all of the width TCM_SETITEMSIZE gave (height 0
// keeps the height); removing the style lets them follow their texts again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>

#include "platform/afx/controls/tab_control.h"

namespace {

// Records the style changes the window hears of.
class StyleWatcher : public CTabCtrl {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_STYLECHANGED) {
      const auto* change = reinterpret_cast<const STYLESTRUCT*>(lParam);
      changes.push_back({static_cast<int>(wParam), change->styleOld, change->styleNew});
    }
    return CTabCtrl::WindowProc(message, wParam, lParam);
  }
  struct Change {
    int which;
    DWORD before, after;
  };
  std::vector<Change> changes;
};

RECT Tab(CTabCtrl& tabs, int index) {
  RECT r{};
  EXPECT_TRUE(tabs.GetItemRect(index, &r));
  return r;
}

TEST(TabControlTest, TextsAndFixedWidth) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, "host", WS_POPUP, RECT{0, 0, 600, 100}, nullptr, 0));
  StyleWatcher tabs;
  ASSERT_TRUE(tabs.Create(WS_VISIBLE, RECT{0, 0, 600, 30}, &host, 1));
  const char* texts[] = {"A", "A much longer tab text", "", "Help"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs.InsertItem(i, texts[i]), i);
  EXPECT_EQ(tabs.GetItemCount(), 4);
  QApplication::processEvents();
  const LONG height = Tab(tabs, 0).bottom - Tab(tabs, 0).top;
  EXPECT_LT(Tab(tabs, 0).right - Tab(tabs, 0).left, Tab(tabs, 1).right - Tab(tabs, 1).left);

  // Only the text field is taken.
  char renamed[] = "Status";
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = renamed;
  item.iImage = 7;
  EXPECT_TRUE(tabs.SetItem(0, &item));
  EXPECT_FALSE(tabs.SetItem(4, &item));
  char read[8] = {};
  TCITEMA query{};
  query.mask = TCIF_TEXT;
  query.pszText = read;
  query.cchTextMax = 4;  // truncated and terminated
  EXPECT_TRUE(tabs.GetItem(0, &query));
  EXPECT_STREQ(read, "Sta");
  EXPECT_EQ(tabs.GetTabBar()->tabText(0), "Status");

  // The size alone changes nothing; the style makes every tab that wide.
  EXPECT_EQ(tabs.SetItemSize(SIZE{110, 0}).cx, 0);
  EXPECT_NE(Tab(tabs, 1).right - Tab(tabs, 1).left, 110);
  EXPECT_TRUE(tabs.ModifyStyle(0, TCS_FIXEDWIDTH));
  ASSERT_EQ(tabs.changes.size(), 1u);
  EXPECT_EQ(tabs.changes[0].which, GWL_STYLE);
  EXPECT_EQ(tabs.changes[0].after & TCS_FIXEDWIDTH, TCS_FIXEDWIDTH);
  EXPECT_EQ(tabs.changes[0].before & TCS_FIXEDWIDTH, 0u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const RECT r = Tab(tabs, i);
    EXPECT_EQ(r.right - r.left, 110);
    EXPECT_EQ(r.bottom - r.top, height);  // height 0 kept it
    EXPECT_EQ(r.left, 110 * i);
  }
  EXPECT_FALSE(tabs.ModifyStyle(0, TCS_FIXEDWIDTH));  // nothing new: no message
  EXPECT_EQ(tabs.changes.size(), 1u);
  EXPECT_TRUE(tabs.ModifyStyleEx(0, WS_EX_CONTROLPARENT));
  EXPECT_EQ(tabs.GetExStyle() & WS_EX_CONTROLPARENT, WS_EX_CONTROLPARENT);
  EXPECT_EQ(tabs.changes.back().which, GWL_EXSTYLE);
  EXPECT_EQ(Tab(tabs, 1).right - Tab(tabs, 1).left, 110);  // an extended style leaves the tabs

  EXPECT_EQ(tabs.SetItemSize(SIZE{0, 40}).cx, 110);
  EXPECT_EQ(Tab(tabs, 2).bottom - Tab(tabs, 2).top, 40);
  EXPECT_TRUE(tabs.ModifyStyle(TCS_FIXEDWIDTH, 0));
  EXPECT_NE(Tab(tabs, 1).right - Tab(tabs, 1).left, 110);
  host.DestroyWindow();
}

}  // namespace
