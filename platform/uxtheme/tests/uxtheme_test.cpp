// The visual-styles module as programs use it: bound by name with its
// eight entry points, a theme only for the class "Button" and only while
// the desktop has visual styles, the button parts drawn exactly inside the
// rectangle and the clip, and a switch of style told to every window.
// Pictures go to renders/ in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/tests/canvas.h"
#include "platform/afx/desktop/visual_styles.h"
#include "platform/afx/windows/wnd.h"
#include "platform/uxtheme/uxtheme.h"
#include "platform/win32/processes/library_loader.h"

namespace {

using afx_test::Canvas;

// Differs from all the theme's colours, so a pixel that still has it was not painted.
constexpr COLORREF kBackground = RGB(0xFF, 0x00, 0xFF);

// Gives "left,top,right,bottom", so a failed comparison shows the whole rectangle as text.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The module's entry points, looked up by name as a program binds them.
struct Bound {
  HMODULE module = nullptr;
  // The pointer types come from the header's declarations, so a changed signature there reaches
  // these members without an edit here.
  decltype(&::OpenThemeData) open = nullptr;
  decltype(&::CloseThemeData) close = nullptr;
  decltype(&::DrawThemeBackground) background = nullptr;
  decltype(&::DrawThemeText) text = nullptr;
  decltype(&::GetThemeBackgroundContentRect) content = nullptr;
  decltype(&::DrawThemeEdge) edge = nullptr;
  decltype(&::DrawThemeIcon) icon = nullptr;
  decltype(&::IsAppThemed) themed = nullptr;
};

class UxThemeTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with the styles on, whatever the one before it left behind.
    afx::SetVisualStyles(true);
    b.module = LoadLibraryA("UXTHEME.DLL");
    ASSERT_NE(b.module, nullptr) << "the module is built beside the program";
    b.open = win32::ProcAddress<decltype(b.open)>(b.module, "OpenThemeData");
    b.close = win32::ProcAddress<decltype(b.close)>(b.module, "CloseThemeData");
    b.background = win32::ProcAddress<decltype(b.background)>(b.module, "DrawThemeBackground");
    b.text = win32::ProcAddress<decltype(b.text)>(b.module, "DrawThemeText");
    b.content = win32::ProcAddress<decltype(b.content)>(b.module, "GetThemeBackgroundContentRect");
    b.edge = win32::ProcAddress<decltype(b.edge)>(b.module, "DrawThemeEdge");
    b.icon = win32::ProcAddress<decltype(b.icon)>(b.module, "DrawThemeIcon");
    b.themed = win32::ProcAddress<decltype(b.themed)>(b.module, "IsAppThemed");
    // One fatal check for all eight, so the test bodies can call through the pointers without
    // testing them.
    ASSERT_TRUE(b.open && b.close && b.background && b.text && b.content && b.edge && b.icon && b.themed);
  }
  void TearDown() override {
    afx::SetVisualStyles(true);
    // TearDown runs even when SetUp stopped at a fatal assertion, so the module may still be null
    // here.
    if (b.module != nullptr) FreeLibrary(b.module);
  }
  Bound b;
};

TEST_F(UxThemeTest, OnlyTheButtonClassHasAThemeAndOnlyWithVisualStyles) {
  struct Case {
    const wchar_t* classes;
    bool opens;
  };
  // The lists cover letter case, a later entry and a space after the separator. "Buttons" shows
  // that a mere prefix does not count as a match.
  const Case cases[] = {{L"Button", true}, {L"BUTTON", true}, {L"Edit;Button", true}, {L"Edit; button", true},
                        {L"Edit", false},  {L"Buttons", false}, {L"", false}};
  EXPECT_TRUE(b.themed());
  for (const Case& c : cases) {
    HTHEME theme = b.open(nullptr, c.classes);
    // The message gives the length of the class list, for example 4 for "Edit" and 7 for
    // "Buttons".
    EXPECT_EQ(theme != nullptr, c.opens) << std::wstring(c.classes).size();
    if (theme != nullptr) {
      EXPECT_EQ(b.close(theme), S_OK);
    }
  }
  afx::SetVisualStyles(false);
  EXPECT_FALSE(b.themed());
  EXPECT_EQ(b.open(nullptr, L"Button"), nullptr);

  // A closed or made-up handle is refused, and nothing is drawn with it.
  afx::SetVisualStyles(true);
  HTHEME theme = b.open(nullptr, L"Button");
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(b.close(theme), S_OK);
  // The first close took the pointer out of the module's set, so the second finds nothing and
  // frees nothing.
  EXPECT_EQ(b.close(theme), E_HANDLE);
  Canvas canvas(8, 8, kBackground);
  const RECT r{0, 0, 8, 8};
  // Part, state and rectangle are all valid here, which leaves the handle as the only reason for a
  // refusal.
  EXPECT_EQ(b.background(theme, canvas.dc.m_hDC, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, &r, nullptr), E_HANDLE);
  EXPECT_TRUE(canvas.Ink(kBackground).empty());
}

TEST_F(UxThemeTest, CheckBoxStatesFillExactlyTheRectangle) {
  struct Case {
    const char* name;
    // The state's number as passed to the call: 1 to 4 are unchecked and 5 to 8 checked, so 8 is
    // the disabled one of the checked run.
    int state;
    COLORREF frame, face;
    bool ticked;
  };
  const Case cases[] = {
      {"unchecked", 1, kThemeFrame, kThemeFace, false},
      {"unchecked_hot", 2, kThemeFrame, kThemeFaceHot, false},
      {"unchecked_pressed", 3, kThemeFrame, kThemeFacePressed, false},
      {"checked", 5, kThemeFrame, kThemeFace, true},
      {"checked_disabled", 8, kThemeFrameDisabled, kThemeFaceDisabled, true},
  };
  HTHEME theme = b.open(nullptr, L"Button");
  ASSERT_NE(theme, nullptr);
  // Set off from the origin by unequal amounts, so drawing that ignored left or top, or swapped
  // them, would show. The 18 x 19 canvas also leaves three free pixels to the right and below.
  const RECT box{2, 3, 15, 16};  // 13 x 13, end-exclusive
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(18, 19, kBackground);
    ASSERT_EQ(b.background(theme, canvas.dc.m_hDC, BP_CHECKBOX, c.state, &box, nullptr), S_OK);
    canvas.Save(std::string("theme_checkbox_") + c.name);
    // Nothing outside the rectangle; its outermost pixels are the frame.
    for (const std::string& p : canvas.Ink(kBackground)) {
      // Each entry is read as "x,y": stoi stops at the comma, so "12,7" gives 12 and then, from
      // behind the comma, 7.
      const int x = std::stoi(p), y = std::stoi(p.substr(p.find(',') + 1));
      EXPECT_TRUE(x >= 2 && x < 15 && y >= 3 && y < 16) << p;
    }
    // Walks all four sides at once. With exclusive ends, the last row is 15 and the last column
    // 14.
    for (int i = 0; i < 13; ++i) {
      EXPECT_EQ(canvas.dc.GetPixel(2 + i, 3), c.frame);
      EXPECT_EQ(canvas.dc.GetPixel(2 + i, 15), c.frame);
      EXPECT_EQ(canvas.dc.GetPixel(2, 3 + i), c.frame);
      EXPECT_EQ(canvas.dc.GetPixel(14, 3 + i), c.frame);
    }
    // Two opposite corners of the face, just inside the frame. The tick does not reach either, so
    // they show the face colour in ticked states too.
    EXPECT_EQ(canvas.dc.GetPixel(3, 4), c.face);
    EXPECT_EQ(canvas.dc.GetPixel(13, 14), c.face);
    // The disabled mark has the same colour as the disabled frame. The search below therefore
    // stays inside the frame, columns 3 to 13 and rows 4 to 14; otherwise the frame would count as
    // a tick.
    const COLORREF mark = c.state >= 8 ? kThemeMarkDisabled : kThemeMark;
    bool ticked = false;
    for (int y = 4; y < 15; ++y)
      for (int x = 3; x < 14; ++x) ticked = ticked || canvas.dc.GetPixel(x, y) == mark;
    EXPECT_EQ(ticked, c.ticked);
  }
  EXPECT_EQ(b.close(theme), S_OK);
}

TEST_F(UxThemeTest, ClipRadioPushAndContentRectangles) {
  HTHEME theme = b.open(nullptr, L"Button");
  ASSERT_NE(theme, nullptr);

  // The clip cuts the part: only its left half is drawn.
  Canvas clipped(20, 20, kBackground);
  // The clip's right edge is exclusive: column 9 is the last one drawn and column 10 the first
  // left alone.
  const RECT box{0, 0, 20, 20}, left{0, 0, 10, 20};
  ASSERT_EQ(b.background(theme, clipped.dc.m_hDC, BP_CHECKBOX, CBS_CHECKEDNORMAL, &box, &left), S_OK);
  EXPECT_EQ(clipped.dc.GetPixel(9, 0), kThemeFrame);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(clipped.dc.GetPixel(10, y), kBackground) << y;

  // A radio button is round: its corners stay, its centre is the dot when
  // checked and the face when not.
  for (const int state : {CBS_UNCHECKEDNORMAL, CBS_CHECKEDNORMAL}) {
    // The centre lies at 6.5 and the radius is 6.5. A corner pixel's middle is about 8.5 away and
    // stays background, while pixel (6, 0) is 6 away and falls in the outer ring.
    Canvas radio(13, 13, kBackground);
    const RECT r{0, 0, 13, 13};
    ASSERT_EQ(b.background(theme, radio.dc.m_hDC, BP_RADIOBUTTON, state, &r, nullptr), S_OK);
    radio.Save(state == CBS_CHECKEDNORMAL ? "theme_radio_checked" : "theme_radio");
    for (const POINT corner : {POINT{0, 0}, POINT{12, 0}, POINT{0, 12}, POINT{12, 12}})
      EXPECT_EQ(radio.dc.GetPixel(corner.x, corner.y), kBackground);
    EXPECT_EQ(radio.dc.GetPixel(6, 0), kThemeFrame);
    EXPECT_EQ(radio.dc.GetPixel(6, 6), state == CBS_CHECKEDNORMAL ? kThemeMark : kThemeFace);
  }

  // A push button: rounded by its corner pixels; the default button has a
  // ring inside its frame.
  Canvas push(30, 12, kBackground);
  const RECT pr{0, 0, 30, 12};
  ASSERT_EQ(b.background(theme, push.dc.m_hDC, BP_PUSHBUTTON, PBS_DEFAULTED, &pr, nullptr), S_OK);
  push.Save("theme_push_defaulted");
  EXPECT_EQ(push.dc.GetPixel(0, 0), kBackground);
  // Going inwards from the corner: the frame starts one pixel along the top edge, the ring lies on
  // the face's outermost pixels at (1, 1), and the plain face begins at (2, 2).
  EXPECT_EQ(push.dc.GetPixel(1, 0), kThemeFrame);
  EXPECT_EQ(push.dc.GetPixel(1, 1), kThemeDefaultRing);
  EXPECT_EQ(push.dc.GetPixel(2, 2), kThemeButtonFace);

  RECT content{};
  ASSERT_EQ(b.content(theme, push.dc.m_hDC, BP_PUSHBUTTON, PBS_NORMAL, &pr, &content), S_OK);
  // A push button loses three pixels on each side, so 30 x 12 becomes 24 x 6. The check box below
  // loses only one.
  EXPECT_EQ(Text(content), "3,3,27,9");
  ASSERT_EQ(b.content(theme, push.dc.m_hDC, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, &box, &content), S_OK);
  EXPECT_EQ(Text(content), "1,1,19,19");
  // No part has the number 99, so both calls must refuse it although the handle and rectangle are
  // good.
  EXPECT_EQ(b.content(theme, push.dc.m_hDC, 99, 1, &box, &content), E_INVALIDARG);
  EXPECT_EQ(b.background(theme, push.dc.m_hDC, 99, 1, &box, nullptr), E_INVALIDARG);
  EXPECT_EQ(b.close(theme), S_OK);
}

// Counts the theme messages that reach it through the message map, one object for each window
// under test.
class ThemeListener : public CWnd {
 public:
  int heard = 0;

 protected:
  LRESULT OnThemeChanged(WPARAM, LPARAM) {
    ++heard;
    return 1;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ThemeListener, CWnd)
  ON_MESSAGE(WM_THEMECHANGED, OnThemeChanged)
END_MESSAGE_MAP()

TEST_F(UxThemeTest, EverySwitchOfStyleIsToldToTheWindows) {
  ThemeListener top, child;
  ASSERT_TRUE(top.CreateEx(0, "top", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
  // A child of the first window, to show that the message goes beyond top-level windows.
  ASSERT_TRUE(child.CreateEx(0, nullptr, WS_CHILD, RECT{0, 0, 10, 10}, &top, 5));
  afx::SetVisualStyles(false);
  afx::SetVisualStyles(false);  // no change: nobody hears
  afx::SetVisualStyles(true);
  // Three calls but two changes: SetUp left the styles on, so they go off, stay off, and come on
  // again.
  EXPECT_EQ(top.heard, 2);
  EXPECT_EQ(child.heard, 2);
  top.DestroyWindow();
}

}  // namespace
