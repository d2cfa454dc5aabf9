// Fonts: a LOGFONT gives the Qt font by the Win32 height rules and comes
// back unchanged; a window draws with the font set on it; without one,
// WM_GETFONT describes the font it draws with; dead handles are refused.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <cstring>

#include "platform/afx/dialog_faces.h"
#include "platform/afx/dialog_template.h"
#include "platform/afx/fonts.h"
#include "platform/afx/gdi.h"
#include "platform/afx/wnd.h"

namespace {

LOGFONTA Face(const char* face, LONG height, LONG weight) {
  LOGFONTA lf;
  std::memset(&lf, 0, sizeof lf);
  lf.lfHeight = height;
  lf.lfWeight = weight;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

TEST(FontsTest, LogFontGivesTheQtFontByTheWin32Rules) {
  const struct {
    const char* why;
    LONG height, weight;
    BYTE italic;
    int pixelSize;
    QFont::Weight qtWeight;
  } cases[] = {
      {"negative height: the em size in pixels", -13, FW_NORMAL, 0, 13, QFont::Normal},
      {"bold italic", -11, FW_BOLD, 1, 11, QFont::Bold},
      {"weight 0: normal", -12, FW_DONTCARE, 0, 12, QFont::Normal},
      // Windows' cell of Tahoma (ascent and descent from its OS/2 table).
      {"positive height: the cell, 16 pixels for an em of 13", 16, FW_NORMAL, 0, 13, QFont::Normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    LOGFONTA lf = Face("Tahoma", c.height, c.weight);
    lf.lfItalic = c.italic;
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    const QFont qt = afx::QtFont(font);
    EXPECT_EQ(qt.family(), "Tahoma");
    EXPECT_EQ(qt.weight(), c.qtWeight);
    EXPECT_EQ(qt.italic(), c.italic != 0);
    EXPECT_EQ(qt.pixelSize(), c.pixelSize);
    LOGFONTA back;
    ASSERT_EQ(font.GetLogFont(&back), static_cast<int>(sizeof back));
    EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
  }
}

// The faces the dialogs are designed in are the real ones (fonts-wine's,
// with the originals' metrics), not a wider fallback, and give the base
// units and text metrics Windows gives them at 96 dots per inch: 6 x 13
// for an 8-point dialog in MS Sans Serif, MS Shell Dlg (MS Sans Serif on
// Windows 2000 and XP) or Tahoma, and for Tahoma 8 (height -11) a 13-pixel
// cell of ascent 11 and descent 2. Qt alone measures Tahoma's cell as 11.
TEST(FontsTest, DesignFacesGiveWindowsBaseUnitsAndMetrics) {
  const struct {
    const char* face;
    const char* family;  // what is drawn
  } faces[] = {{"MS Shell Dlg", "MS Sans Serif"}, {"MS Sans Serif", "MS Sans Serif"}, {"Tahoma", "Tahoma"}};
  for (const auto& f : faces) {
    SCOPED_TRACE(f.face);
    const QFont font = afx::DialogFont(f.face, 8);
    EXPECT_EQ(QFontInfo(font).family(), f.family);
    const afx::BaseUnits base = afx::DialogBaseUnits(font);
    EXPECT_EQ(base.averageWidth, 6);
    EXPECT_EQ(base.height, 13);
  }
  CFont tahoma;
  const LOGFONTA lf = Face("Tahoma", -11, FW_NORMAL);
  ASSERT_TRUE(tahoma.CreateFontIndirect(&lf));
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  dc.SelectObject(&tahoma);
  TEXTMETRICA tm{};
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAscent, 11);
  EXPECT_EQ(tm.tmDescent, 2);
  EXPECT_EQ(tm.tmInternalLeading, 2);
}

TEST(FontsTest, WindowsDrawWithTheirFontAndDescribeItOtherwise) {
  CWnd window;
  ASSERT_TRUE(window.CreateEx(0, "fonts", WS_POPUP, RECT{0, 0, 100, 50}, nullptr, 0));
  QFont drawn("Arial");
  drawn.setPixelSize(13);
  drawn.setBold(true);
  window.GetWidget()->setFont(drawn);

  // No font set: a description of the font the window draws with.
  CFont* described = window.GetFont();
  ASSERT_NE(described, nullptr);
  LOGFONTA lf;
  ASSERT_GT(described->GetLogFont(&lf), 0);
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "Arial");

  // The description with another face, set back on the window.
  std::strcpy(lf.lfFaceName, "Tahoma");
  CFont tahoma;
  ASSERT_TRUE(tahoma.CreateFontIndirect(&lf));
  window.SetFont(&tahoma, TRUE);
  EXPECT_EQ(window.GetFont(), CFont::FromHandle(tahoma));
  EXPECT_EQ(window.GetWidget()->font().family(), "Tahoma");
  EXPECT_EQ(window.GetWidget()->font().pixelSize(), 13);
  EXPECT_TRUE(window.GetWidget()->font().bold());

  const HFONT handle = tahoma;
  EXPECT_TRUE(tahoma.DeleteObject());
  EXPECT_EQ(CFont::FromHandle(handle), nullptr);
  EXPECT_FALSE(DeleteObject(handle));
  LOGFONTA none;
  EXPECT_EQ(tahoma.GetLogFont(&none), 0);
  window.DestroyWindow();
}

}  // namespace
