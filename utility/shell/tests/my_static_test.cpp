// The coloured static paints its text in the owner's colour, aligned by its
// identifier (1050 right, 1238 and 1239 centred, the rest left), and a
// shorter new text leaves nothing of the old one.
#include <gtest/gtest.h>

#include <QImage>

#include "utility/shell/controls/my_static.h"

namespace {

constexpr COLORREF kInk = 0x0000C0;

// Where the static's ink is: pixels mostly of the text colour (glyph edges
// are smoothed).
QRect Ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 120 && qGreen(p) < 100 && qBlue(p) < 100) box |= QRect(x, y, 1, 1);
    }
  return box;
}

TEST(MyStatic, TheIdentifierChoosesTheAlignment) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, "parent", WS_POPUP, RECT{0, 0, 300, 60}, nullptr, 0));
  struct Case {
    int id;
    const char* where;
  };
  const Case cases[] = {{1050, "right"}, {1238, "centre"}, {1239, "centre"}, {1000, "left"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CMyStatic label;
    ASSERT_TRUE(label.CreateEx(0, "IIIIII", WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 40}, &parent, static_cast<UINT>(c.id)));
    label.SetTextColor(kInk);
    const QRect ink = Ink(label.GetWidget()->grab().toImage());
    ASSERT_FALSE(ink.isNull());
    if (std::string(c.where) == "right") { EXPECT_GT(ink.left(), 200); }
    if (std::string(c.where) == "left") { EXPECT_LT(ink.right(), 100); }
    if (std::string(c.where) == "centre") { EXPECT_NEAR((ink.left() + ink.right()) / 2, 150, 4); }
    label.DestroyWindow();
  }
  // A shorter text after a longer one: nothing of the longer one stays.
  CMyStatic label;
  ASSERT_TRUE(label.CreateEx(0, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 40}, &parent, 1000));
  label.SetTextColor(kInk);
  label.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("A much longer text than the next"));
  const QRect wide = Ink(label.GetWidget()->grab().toImage());
  label.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Hi"));
  const QRect narrow = Ink(label.GetWidget()->grab().toImage());
  EXPECT_TRUE(label.IsWindowVisible() || !parent.IsWindowVisible());
  EXPECT_EQ(label.GetWindowTextString(), "Hi");
  EXPECT_LT(narrow.width() * 3, wide.width());
  label.DestroyWindow();
  parent.DestroyWindow();
}

}  // namespace
