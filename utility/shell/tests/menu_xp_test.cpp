// The owner-drawn menu: what it measures for each kind of item (the
// check-mark width added back by the system, default and plain items of
// one width), what it draws (the three-pixel check mark with its end
// points left out, the etched separator at half height, the raised copy of
// disabled text only while not selected, text after a tab at the right,
// the side bar's gradient from blue at the bottom to black at the top with
// its text reading upwards), tracking through the framework with a
// sub-menu, and the records and sub-menus deleted with the menu. Pictures
// go to renders/ in the build folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/afx/keyboard.h"
#include "utility/shell/controls/menu_xp.h"

namespace {

int g_itemsAlive = 0;

// A record that counts how many of its kind are alive.
struct CountedItem : CTrayMenuItem {
  CountedItem(UINT id, const std::string& text) : CTrayMenuItem(id, text) { ++g_itemsAlive; }
  ~CountedItem() override { --g_itemsAlive; }
};

struct Canvas {
  CDC dc;
  CBitmap bitmap;
  HGDIOBJ old = nullptr;
  Canvas(int w, int h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(bitmap.m_hObject);
    dc.FillSolidRect(0, 0, w, h, 0x00FF00);  // what no item draws
  }
  ~Canvas() { dc.SelectObject(old); }
  COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
  void Save(const std::string& name) const {
    QDir().mkpath(TAMSO_RENDER_DIR);
    dc.Target()->save(QString::fromStdString(std::string(TAMSO_RENDER_DIR) + "/menu_" + name + ".png"));
  }
  int Count(const RECT& r, const std::function<bool(COLORREF)>& test) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += test(At(x, y)) ? 1 : 0;
    return n;
  }
  // The ink of an area: how much darker than white its pixels are, summed
  // (a face drawn from bitmaps at one weight and smoothed at another
  // compares by this, not by a count of dark pixels).
  long Darkness(const RECT& r) const {
    long sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const COLORREF c = At(x, y);
        sum += 765 - GetRValue(c) - GetGValue(c) - GetBValue(c);
      }
    return sum;
  }
};

void Draw(CMenuXP& menu, Canvas& canvas, CTrayMenuItem& item, RECT r, UINT state) {
  DRAWITEMSTRUCT dis{ODT_MENU, 0, item.m_nCommandId, ODA_DRAWENTIRE, state, nullptr, canvas.dc.m_hDC, r,
                     reinterpret_cast<ULONG_PTR>(&item)};
  menu.DrawItem(&dis);
}

MEASUREITEMSTRUCT Measure(CMenuXP& menu, CTrayMenuItem& item) {
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.m_nCommandId, 0, 0, reinterpret_cast<ULONG_PTR>(&item)};
  menu.MeasureItem(&mis);
  return mis;
}

TEST(MenuXP, MeasuresEachKindWithTheCheckMarkWidthTakenOff) {
  CMenuXP menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  std::unique_ptr<CTrayMenuItem> separator(CTrayMenuItem::NewSeparator());
  CTrayMenuItem side(0, "Tamsoview");
  side.m_bSideBar = true;
  CTrayMenuItem plain(10, "Disconnect");
  CTrayMenuItem iconOnly(11, "Disconnect");
  iconOnly.m_bIconOnly = true;
  // SM_CXMENUCHECK and SM_CYMENUCHECK are 13: 1 - 13 wraps in 32 bits.
  MEASUREITEMSTRUCT m = Measure(menu, *separator);
  EXPECT_EQ(m.itemHeight, 6u);
  EXPECT_EQ(m.itemWidth, 0xFFFFFFF4u);
  m = Measure(menu, side);
  EXPECT_EQ(m.itemWidth, 4u);  // 16 + 1 - 13
  EXPECT_EQ(m.itemHeight, 0u);
  const MEASUREITEMSTRUCT text = Measure(menu, plain);
  EXPECT_EQ(text.itemHeight, 20u);  // the icon size and 4 above the text's height
  const MEASUREITEMSTRUCT square = Measure(menu, iconOnly);
  EXPECT_EQ(square.itemWidth, 20u - 12u);
  // The text's width in bold, both icon columns and 12 pixels of margin.
  LOGFONTA lf{};
  menu.m_font.GetLogFont(&lf);
  lf.lfWeight = FW_BOLD;
  CFont bold;
  bold.CreateFontIndirect(&lf);
  CDC screen;
  screen.SelectObject(&bold);
  EXPECT_EQ(text.itemWidth, static_cast<UINT>(screen.GetTextExtent("Disconnect").cx + 32 + 12 - 12));
  // Requests that are not for a menu or carry no record are left alone.
  CTrayMenuItem foreign(12, "x");
  foreign.m_dwSignature = 0;
  MEASUREITEMSTRUCT untouched{ODT_MENU, 0, 12, 77, 77, reinterpret_cast<ULONG_PTR>(&foreign)};
  menu.MeasureItem(&untouched);
  EXPECT_EQ(untouched.itemWidth, 77u);
  MEASUREITEMSTRUCT notMenu{3, 0, 10, 77, 77, reinterpret_cast<ULONG_PTR>(&plain)};
  menu.MeasureItem(&notMenu);
  EXPECT_EQ(notMenu.itemHeight, 77u);
}

TEST(MenuXP, DrawsCheckMarkSeparatorAndDisabledText) {
  CMenuXP menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  const COLORREF menuColour = GetSysColor(COLOR_MENU), white = GetSysColor(COLOR_BTNHIGHLIGHT);

  // A checked item without an icon: the square at its left in the button
  // highlight colour, the check mark (0,3)-(2,5)-(7,0) three times, one
  // pixel lower each time, centred in the square shrunk by 2: offset (6, 6).
  Canvas checked(150, 20);
  CTrayMenuItem item(20, "Auto");
  Draw(menu, checked, item, RECT{0, 0, 150, 20}, ODS_CHECKED);
  checked.Save("checked");
  for (POINT p : {POINT{6, 9}, POINT{6, 10}, POINT{6, 11}, POINT{7, 10}, POINT{8, 11}, POINT{8, 13}, POINT{12, 7},
                  POINT{12, 9}})
    EXPECT_EQ(checked.At(p.x, p.y), 0x000000u) << p.x << "," << p.y;
  for (POINT p : {POINT{13, 6}, POINT{13, 7}, POINT{13, 8}, POINT{6, 8}, POINT{6, 12}, POINT{1, 1}, POINT{19, 19}})
    EXPECT_EQ(checked.At(p.x, p.y), white) << p.x << "," << p.y;
  EXPECT_EQ(checked.At(25, 1), menuColour);
  EXPECT_EQ(checked.At(149, 19), menuColour);
  // Selected, the square keeps the menu colour inside the highlight.
  Canvas selected(150, 20);
  Draw(menu, selected, item, RECT{0, 0, 150, 20}, ODS_CHECKED | ODS_SELECTED);
  EXPECT_EQ(selected.At(1, 1), menuColour);
  EXPECT_EQ(selected.At(100, 1), GetSysColor(COLOR_HIGHLIGHT));

  // A separator 6 high: the etched line at 3 (shadow over highlight).
  Canvas separator(150, 6);
  std::unique_ptr<CTrayMenuItem> line(CTrayMenuItem::NewSeparator());
  Draw(menu, separator, *line, RECT{0, 0, 150, 6}, 0);
  separator.Save("separator");
  EXPECT_EQ(separator.At(50, 2), menuColour);
  EXPECT_EQ(separator.At(50, 3), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(separator.At(50, 4), white);
  EXPECT_EQ(separator.At(50, 5), menuColour);

  // Disabled: grey text with a raised copy in the highlight-text colour,
  // but no copy while the item is selected.
  CTrayMenuItem disabled(21, "Disconnect");
  const RECT textArea{22, 0, 134, 20};
  // Near the highlight-text white (above the menu colour's 212) and near
  // the grey text's 128; glyph edges are smoothed.
  auto isWhite = [](COLORREF c) { return GetRValue(c) > 235 && GetGValue(c) > 235 && GetBValue(c) > 235; };
  auto isGrey = [](COLORREF c) { return GetRValue(c) > 100 && GetRValue(c) < 160 && GetBValue(c) < 160; };
  Canvas plainDisabled(150, 20);
  Draw(menu, plainDisabled, disabled, RECT{0, 0, 150, 20}, ODS_GRAYED);
  plainDisabled.Save("disabled");
  EXPECT_GT(plainDisabled.Count(textArea, isWhite), 10);
  EXPECT_GT(plainDisabled.Count(textArea, isGrey), 10);
  Canvas selectedDisabled(150, 20);
  Draw(menu, selectedDisabled, disabled, RECT{0, 0, 150, 20}, ODS_GRAYED | ODS_SELECTED);
  selectedDisabled.Save("disabled_selected");
  EXPECT_EQ(selectedDisabled.Count(textArea, isWhite), 0);
  // Grey glyphs on the dark highlight (smoothed at their edges).
  EXPECT_GT(selectedDisabled.Count(textArea, [](COLORREF c) { return GetRValue(c) > 80; }), 10);
}

TEST(MenuXP, TabTextGoesRightAndDefaultIsBold) {
  CMenuXP menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  // Dark glyph pixels of the black menu text (smoothed at their edges).
  auto ink = [](COLORREF c) { return GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90; };
  struct Case {
    const char* name;
    const char* text;
    bool left, right;
  };
  // The text area runs from 22 (the 20-pixel square and 2) to 134 (150 - 16).
  const Case cases[] = {{"tab", "Open\tCtrl+O", true, true}, {"leading_tab", "\tCtrl+O", false, true}, {"plain", "Open", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(150, 20);
    CTrayMenuItem item(30, c.text);
    Draw(menu, canvas, item, RECT{0, 0, 150, 20}, 0);
    canvas.Save(std::string("text_") + c.name);
    EXPECT_EQ(canvas.Count(RECT{22, 0, 50, 20}, ink) > 0, c.left);
    EXPECT_EQ(canvas.Count(RECT{110, 0, 134, 20}, ink) > 0, c.right);
    EXPECT_EQ(canvas.Count(RECT{134, 0, 150, 20}, ink), 0);
  }
  Canvas normal(150, 20), bold(150, 20);
  CTrayMenuItem item(31, "Connect");
  Draw(menu, normal, item, RECT{0, 0, 150, 20}, 0);
  Draw(menu, bold, item, RECT{0, 0, 150, 20}, ODS_DEFAULT);
  bold.Save("default_bold");
  EXPECT_GT(bold.Darkness(RECT{22, 0, 134, 20}), normal.Darkness(RECT{22, 0, 134, 20}));
}

TEST(MenuXP, SideBarGradientRunsFromBlueAtTheBottomToBlackAndItsTextReadsUp) {
  CMenuXP menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  Canvas canvas(19, 100);
  CTrayMenuItem side(0, "Tamsoview");
  side.m_bSideBar = true;
  // The item is 0 high; the bar spans the clip box, the whole menu.
  Draw(menu, canvas, side, RECT{0, 40, 16, 40}, 0);
  canvas.Save("side_bar");
  // Rows counted from the bottom: row 0 takes step 0 (the start colour),
  // the top row (j = 99) step MulDiv(256, 99, 100) = 253, whose blue is
  // 192 + MulDiv(-192, 253, 255) = 192 - 190 = 2.
  EXPECT_EQ(canvas.At(0, 99), 0xC00000u);
  EXPECT_EQ(canvas.At(0, 0), 0x020000u);
  // Row j = 50 from the bottom: step 128, blue 192 + MulDiv(-192, 128, 255) = 96.
  EXPECT_EQ(canvas.At(0, 49), 0x600000u);
  // White text, turned: taller than wide, starting near the bottom.
  QRect text;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 19; ++x)
      if (canvas.At(x, y) == 0xFFFFFF) text |= QRect(x, y, 1, 1);
  ASSERT_FALSE(text.isNull());
  EXPECT_GT(text.height(), 3 * text.width());
  EXPECT_GE(text.left(), 2);
  EXPECT_GT(text.bottom(), 85);
  EXPECT_LE(text.bottom(), 96);
}

class Owner : public CWnd {
 public:
  UINT command = 0;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    command = LOWORD(wParam);
    return TRUE;
  }
};

TEST(MenuXP, TrackedThroughTheFrameworkWithASubMenuAndDeletedWithItsRecords) {
  Owner owner;
  ASSERT_TRUE(owner.CreateEx(0, "owner", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
  g_itemsAlive = 0;
  auto* menu = new CMenuXP;
  ASSERT_TRUE(menu->CreatePopupMenu());
  auto* networks = new CMenuXP;
  ASSERT_TRUE(networks->CreatePopupMenu());
  networks->AppendItem(0, new CountedItem(201, "Home"));
  networks->AppendItem(0, new CountedItem(202, "Office"));
  menu->AppendItem(0, new CountedItem(101, "Connect"));
  menu->AppendSeparator();
  menu->AppendItem(MF_GRAYED, new CountedItem(102, "Disconnect"));
  menu->AppendPopup(0, networks, new CountedItem(0, "Networks"));
  menu->SetDefaultItem(101);
  EXPECT_EQ(g_itemsAlive, 5);
  EXPECT_EQ(menu->FindMenu(202), networks);
  EXPECT_EQ(menu->FindMenu(101), menu);
  EXPECT_EQ(menu->FindMenu(999), nullptr);

  // Rows: 3 of frame, then 20, 6, 20 and 20.
  auto click = [](int y) {
    CWnd* popup = afx::TrackedMenuWindow();
    ASSERT_NE(popup, nullptr);
    const LPARAM at = MAKELONG(20, static_cast<WORD>(y));
    popup->SendMessage(WM_MOUSEMOVE, 0, at);
    popup->SendMessage(WM_LBUTTONUP, 0, at);
  };
  QImage shown;
  QTimer::singleShot(0, [&] {
    shown = afx::TrackedMenuWindow()->GetWidget()->grab().toImage();
    click(39);  // the disabled item: nothing happens
    click(13);
  });
  EXPECT_EQ(menu->TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), 101);
  QDir().mkpath(TAMSO_RENDER_DIR);
  shown.save(QString(TAMSO_RENDER_DIR) + "/menu_tracked.png");
  // The default item in bold, the separator, the frame: the picture shows the
  // menu's colours, with the item rows as wide as the widest measure.
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(afx::ColourRef(shown.pixel(shown.width() / 2, 3 + 20 + 3)), GetSysColor(COLOR_BTNSHADOW));

  // Into the sub-menu and its second item; the choice reaches the owner as
  // WM_COMMAND.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] { click(3 + 20 + 10); });
    click(3 + 20 + 6 + 20 + 10);
  });
  EXPECT_TRUE(menu->TrackPopupMenu(0, 100, 100, &owner));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(owner.command, 202u);
  // Escape leaves without a choice.
  QTimer::singleShot(0, [&] { afx::TrackedMenuWindow()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 1); });
  EXPECT_EQ(menu->TrackPopupMenu(TPM_RETURNCMD, 100, 100, &owner), 0);

  delete menu;
  EXPECT_EQ(g_itemsAlive, 0);
  owner.DestroyWindow();
}

TEST(MenuXP, MnemonicsChooseOneOrStepThroughSeveral) {
  CMenuXP menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendItem(0, new CTrayMenuItem(1, "&Connect"));
  menu.AppendItem(0, new CTrayMenuItem(2, "&Close"));
  menu.AppendItem(0, new CTrayMenuItem(3, "E&xit"));
  EXPECT_EQ(CMenuXP::OnMenuChar('X', 0, &menu), static_cast<LRESULT>(MAKELONG(2, MNC_EXECUTE)));
  EXPECT_EQ(CMenuXP::OnMenuChar('c', 0, &menu), static_cast<LRESULT>(MAKELONG(0, MNC_SELECT)));
  EXPECT_EQ(CMenuXP::OnMenuChar('q', 0, &menu), 0);
}

}  // namespace
