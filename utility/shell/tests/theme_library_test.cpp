// The visual-styles binding over the module beside the program: loaded by
// name with its eight entry points, the themed flag and the "Button" theme
// open while the desktop has visual styles; a themed part drawn one pixel
// larger on every side than the rectangle passed; a switch of the desktop
// style taken up by Reopen from WM_THEMECHANGED; without the module
// everything classic. Pictures go to renders/ in the build folder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "platform/afx/tests/canvas.h"
#include "platform/afx/desktop/visual_styles.h"
#include "platform/uxtheme/uxtheme.h"
#include "platform/win32/processes/library_loader.h"
#include "utility/shell/controls/theme_library.h"

namespace {

using afx_test::Canvas;

constexpr COLORREF kBackground = RGB(0xFF, 0x00, 0xFF);

// A page that answers WM_THEMECHANGED as the pages do.
class ThemedPage : public CWnd {
 public:
  CThemeLibrary theme;

 protected:
  LRESULT OnThemeChanged(WPARAM, LPARAM) {
    theme.Reopen(m_hWnd);
    return 1;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ThemedPage, CWnd)
  ON_MESSAGE(WM_THEMECHANGED, OnThemeChanged)
END_MESSAGE_MAP()

class ThemeLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    afx::SetVisualStyles(true);
    ASSERT_TRUE(page.CreateEx(0, "page", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
  }
  void TearDown() override {
    page.DestroyWindow();
    afx::SetVisualStyles(true);
    win32::SetProgramFolder("");
  }
  // A check box drawn through the library at (5,5)-(10,10).
  void DrawCheckBox(Canvas& canvas, const char* name) {
    const RECT box{5, 5, 10, 10};
    page.theme.DrawThemeBackground(canvas.dc.m_hDC, &box, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, nullptr);
    canvas.Save(name);
  }
  ThemedPage page;
};

TEST_F(ThemeLibraryTest, ThemedPartsAreDrawnOnePixelLargerAndFollowTheDesktopStyle) {
  page.theme.Open(page.m_hWnd);
  EXPECT_EQ(page.theme.m_bLoaded, 1u);
  EXPECT_EQ(page.theme.m_bThemed, 1u);
  EXPECT_EQ(page.theme.m_bThemeOpen, 1u);
  {
    Canvas themed(16, 16, kBackground);
    DrawCheckBox(themed, "theme_library_checkbox");
    // The frame lies on the grown rectangle (4,4)-(11,11), end-exclusive.
    EXPECT_EQ(themed.dc.GetPixel(4, 4), kThemeFrame);
    EXPECT_EQ(themed.dc.GetPixel(10, 10), kThemeFrame);
    EXPECT_EQ(themed.dc.GetPixel(5, 5), kThemeFace);
    EXPECT_EQ(themed.dc.GetPixel(3, 3), kBackground);
    EXPECT_EQ(themed.dc.GetPixel(11, 11), kBackground);
  }

  // The desktop turns classic: the page hears it and nothing is themed.
  afx::SetVisualStyles(false);
  EXPECT_EQ(page.theme.m_bThemed, 0u);
  EXPECT_EQ(page.theme.m_bThemeOpen, 0u);
  Canvas classic(16, 16, kBackground);
  DrawCheckBox(classic, "theme_library_classic");
  EXPECT_TRUE(classic.Ink(kBackground).empty());
  // And back: the next paint uses the new theme handle.
  afx::SetVisualStyles(true);
  EXPECT_EQ(page.theme.m_bThemed, 1u);
  EXPECT_EQ(page.theme.m_bThemeOpen, 1u);
  Canvas again(16, 16, kBackground);
  DrawCheckBox(again, "theme_library_again");
  EXPECT_EQ(again.dc.GetPixel(4, 4), kThemeFrame);
}

TEST_F(ThemeLibraryTest, WithoutTheModuleNothingIsThemed) {
  char folder[] = "/tmp/tamso-no-theme-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  win32::SetProgramFolder(folder);
  page.theme.Open(page.m_hWnd);
  EXPECT_EQ(page.theme.m_bLoaded, 0u);
  EXPECT_EQ(page.theme.m_bThemed, 0u);
  EXPECT_EQ(page.theme.m_bThemeOpen, 0u);
  EXPECT_FALSE(page.theme.IsAppThemed());
  Canvas absent(16, 16, kBackground);
  DrawCheckBox(absent, "theme_library_absent");
  EXPECT_TRUE(absent.Ink(kBackground).empty());
  win32::SetProgramFolder("");
  rmdir(folder);
}

}  // namespace
