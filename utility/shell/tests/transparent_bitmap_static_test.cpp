// The transparent bitmap static's painting: the bitmap where it is not
// magenta, the background where it is and beyond the bitmap, the same by
// the masked copy and by the raster operations that stand in for it.
#include <gtest/gtest.h>

#include "platform/afx/resources/resources.h"
#include "platform/afx/tests/canvas.h"
#include "utility/shell/controls/transparent_bitmap_static.h"

namespace {

using afx_test::Canvas;

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr COLORREF kNearKey = 0xFE00FF;  // one step from magenta: not the key
constexpr UINT kResourceId = 60001;

TEST(TransparentBitmapStatic, MagentaShowsTheBackgroundByEitherWay) {
  // A 4 x 2 bitmap on a 6 x 2 area of blue.
  const COLORREF bitmap[2][4] = {{kRed, kTransparentKey, kWhite, kTransparentKey},
                                 {kTransparentKey, kGreen, kNearKey, kBlack}};
  CBitmap picture;
  picture.CreateBitmap(4, 2, 1, 32, nullptr);
  {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    HGDIOBJ old = dc.SelectObject(picture.m_hObject);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) dc.SetPixel(x, y, bitmap[y][x]);
    dc.SelectObject(old);
  }
  // The same picture as a bitmap of the program's resources, as a dialog
  // template's static holds it.
  afx::RegisterImage(afx::ImageKind::kBitmap, kResourceId, afx::GdiBitmapImage(picture)->copy());
  const struct {
    const char* why;
    bool maskBlt;
    HBITMAP bitmap;
  } cases[] = {{"a masked copy", true, picture},
               {"the raster operations of a system without one", false, picture},
               {"a resource bitmap", true, afx::FindBitmap(kResourceId)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Canvas area(6, 2, kBlue);
    CTransparentBitmapStatic::PaintTransparent(&area.dc, 6, 2, c.bitmap, c.maskBlt);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 6; ++x) {
        const COLORREF expected = x >= 4 || bitmap[y][x] == kTransparentKey ? kBlue : bitmap[y][x];
        EXPECT_EQ(area.dc.GetPixel(x, y), expected) << x << "," << y;
      }
  }
  // Nothing to paint: the area stays as it was.
  Canvas untouched(6, 2, kBlue);
  CTransparentBitmapStatic::PaintTransparent(&untouched.dc, 6, 2, nullptr);
  EXPECT_TRUE(untouched.Ink(kBlue).empty());
}

}  // namespace
