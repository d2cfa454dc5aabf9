// The drawing layer against the Win32 drawing rules: which pixels each
// primitive sets, text measurement and prefixes, raster operations by their
// Boolean definitions, key-colour transparency, regions. Each case draws on
// a memory device context and writes its picture to renders/ in the build
// folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/drawing/image_list.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/tests/canvas.h"

namespace {

using afx_test::Canvas;

// Draws through CDC calls on small Canvas surfaces filled with one colour, then reads the pixels
// back with GetPixel, or as the list (Ink) or bounding box (InkBox) of those that differ from the
// fill. Many tests walk a table of cases with a fresh Canvas for each row, so that one row can't
// disturb the next, and SCOPED_TRACE names the row that fails. Objects selected into a context are
// selected out again before they are destroyed. The colours are COLORREFs, red in the low byte and
// blue in the third, so kRed is 0x0000FF.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlue = 0xFF0000;


// Gives the "x,y" strings that Canvas::Ink is compared with. The vectors are compared in order, so
// points must be listed row by row, left to right, whatever direction the line was drawn in.
std::vector<std::string> Points(std::initializer_list<std::pair<int, int>> list) {
  std::vector<std::string> out;
  for (auto [x, y] : list) out.push_back(std::to_string(x) + "," + std::to_string(y));
  return out;
}

TEST(Drawing, LinesLeaveOutTheirEndPoint) {
  struct Case {
    const char* name;
    std::vector<POINT> path;
    std::vector<std::string> pixels;  // row by row, left to right
  };
  // Right to left from (5,2) to (2,2) inks 5, 4 and 3 but lists them ascending, in Ink's order.
  // The start point is drawn and the end point is not, so a line of no length leaves no ink.
  const Case cases[] = {
      {"horizontal", {{1, 1}, {5, 1}}, Points({{1, 1}, {2, 1}, {3, 1}, {4, 1}})},
      {"right_to_left", {{5, 2}, {2, 2}}, Points({{3, 2}, {4, 2}, {5, 2}})},
      {"vertical", {{2, 0}, {2, 3}}, Points({{2, 0}, {2, 1}, {2, 2}})},
      {"diagonal", {{0, 0}, {3, 3}}, Points({{0, 0}, {1, 1}, {2, 2}})},
      {"one_pixel", {{4, 4}, {5, 4}}, Points({{4, 4}})},
      {"zero_length", {{4, 4}, {4, 4}}, {}},
      // A polyline draws each corner once and leaves out only the last point.
      {"corner", {{1, 1}, {3, 1}, {3, 3}}, Points({{1, 1}, {2, 1}, {3, 1}, {3, 2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(8, 8, kWhite);
    CPen pen(PS_SOLID, 1, kRed);
    HGDIOBJ old = canvas.dc.SelectObject(pen.m_hObject);
    // The first point only sets the position. Each later one is a LineTo from where the last
    // stopped, which is how the corner at (3,1) gets drawn: by the second line's start, not the
    // first line's end.
    canvas.dc.MoveTo(c.path[0]);
    for (size_t i = 1; i < c.path.size(); ++i) canvas.dc.LineTo(c.path[i]);
    canvas.dc.SelectObject(old);
    canvas.Save(std::string("line_") + c.name);
    EXPECT_EQ(canvas.Ink(kWhite), c.pixels);
  }
}

TEST(Drawing, AreasEndBeforeTheirRightAndBottomEdges) {
  struct Case {
    const char* name;
    std::function<void(CDC&)> draw;
    QRect filled;  // the changed pixels' bounding box
    int count;     // changed pixels
  };
  // Right and bottom are exclusive: {1, 2, 4, 5} fills columns 1 to 3 and rows 2 to 4, so 9
  // pixels. The frame covers a 4 x 3 box less its 2 inner pixels, which leaves 10.
  const Case cases[] = {
      {"fill_rect", [](CDC& dc) { CBrush b(kRed); RECT r{1, 2, 4, 5}; dc.FillRect(&r, &b); }, QRect(1, 2, 3, 3), 9},
      {"fill_solid", [](CDC& dc) { dc.FillSolidRect(2, 2, 1, 1, kRed); }, QRect(2, 2, 1, 1), 1},
      {"empty_rect", [](CDC& dc) { CBrush b(kRed); RECT r{3, 3, 3, 6}; dc.FillRect(&r, &b); }, QRect(), 0},
      {"rectangle",
       [](CDC& dc) {
         CBrush b(kRed);
         HGDIOBJ o = dc.SelectObject(b.m_hObject);
         // The default pen outlines inside the same bounds, so border and fill together cover 5 x
         // 4 = 20 pixels.
         dc.Rectangle(1, 1, 6, 5);
         dc.SelectObject(o);
       },
       QRect(1, 1, 5, 4), 20},
      {"rectangle_null_pen",
       [](CDC& dc) {
         CBrush b(kRed);
         HGDIOBJ o = dc.SelectObject(b.m_hObject);
         // With no pen the rectangle loses its last column and row: 4 x 3 = 12 pixels instead of
         // 20.
         HGDIOBJ p = dc.SelectStockObject(NULL_PEN);
         dc.Rectangle(1, 1, 6, 5);
         dc.SelectObject(o);
         dc.SelectObject(p);
       },
       QRect(1, 1, 4, 3), 12},
      {"frame_rect", [](CDC& dc) { CBrush b(kRed); RECT r{1, 1, 5, 4}; dc.FrameRect(&r, &b); }, QRect(1, 1, 4, 3), 10},
      {"patblt",
       [](CDC& dc) {
         CBrush b(kRed);
         HGDIOBJ o = dc.SelectObject(b.m_hObject);
         // PatBlt takes a width and height, not a right and bottom edge: 3 x 2 from (2,1).
         dc.PatBlt(2, 1, 3, 2, PATCOPY);
         dc.SelectObject(o);
       },
       QRect(2, 1, 3, 2), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(8, 8, kWhite);
    c.draw(canvas.dc);
    canvas.Save(std::string("area_") + c.name);
    EXPECT_EQ(canvas.InkBox(kWhite), c.filled);
    // The box alone can't tell a frame from a filled area of the same size; the count can.
    EXPECT_EQ(static_cast<int>(canvas.Ink(kWhite).size()), c.count);
  }
}

TEST(Drawing, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  Canvas canvas(8, 8, kWhite);
  CBrush brush(kBlue);
  HGDIOBJ oldBrush = canvas.dc.SelectObject(brush.m_hObject);
  canvas.dc.Rectangle(1, 1, 6, 5);
  canvas.dc.SelectObject(oldBrush);
  // No pen is selected, so the context's default black one draws the outline. With right 6 and
  // bottom 5 exclusive, it runs over columns 1 to 5 in rows 1 and 4.
  for (int x = 1; x <= 5; ++x) {
    EXPECT_EQ(canvas.dc.GetPixel(x, 1), kBlack);
    EXPECT_EQ(canvas.dc.GetPixel(x, 4), kBlack);
  }
  EXPECT_EQ(canvas.dc.GetPixel(6, 1), kWhite);
  EXPECT_EQ(canvas.dc.GetPixel(1, 5), kWhite);
  EXPECT_EQ(canvas.dc.GetPixel(2, 2), kBlue);
  EXPECT_EQ(canvas.dc.GetPixel(4, 3), kBlue);
}

TEST(Drawing, RasterOperationsFollowTheirBooleanDefinitions) {
  // The blue bytes F0, 55 and C3 line up so that their eight bits hold each combination of source,
  // destination and pattern bit once. One pixel therefore checks an operation's whole truth table.
  constexpr COLORREF kSource = 0x00F0CC33, kDest = 0x0055AA0F, kPattern = 0x00C3A539;
  struct Case {
    DWORD rop;
    COLORREF expected;
  };
  // Complements are masked with 0xFFFFFF because ~ also sets the top byte, which is 0 in these
  // colours. For the last row, S & D is 0x508803 and ~S & P is 0x032108, so 0x53A90B is expected.
  const Case cases[] = {
      {SRCCOPY, kSource},
      {SRCAND, kSource & kDest},
      {SRCPAINT, kSource | kDest},
      {SRCINVERT, kSource ^ kDest},
      {NOTSRCCOPY, ~kSource & 0xFFFFFF},
      {PATCOPY, kPattern},
      {PATINVERT, kPattern ^ kDest},
      {DSTINVERT, ~kDest & 0xFFFFFF},
      {BLACKNESS, 0},
      {WHITENESS, 0xFFFFFF},
      // PSDPxax, P ^ (S & (D ^ P)): where the source is set the
      // destination, else the pattern.
      {0x00B8074A, (kSource & kDest) | (~kSource & kPattern & 0xFFFFFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop);
    Canvas source(2, 2, kSource);
    Canvas dest(2, 2, kDest);
    CBrush pattern(kPattern);
    HGDIOBJ old = dest.dc.SelectObject(pattern.m_hObject);
    // The copy covers one pixel of a 2 x 2 canvas, so that pixel (1,1) can show whether the
    // operation spills over.
    dest.dc.BitBlt(0, 0, 1, 1, &source.dc, 0, 0, c.rop);
    dest.dc.SelectObject(old);
    EXPECT_EQ(dest.dc.GetPixel(0, 0), c.expected);
    EXPECT_EQ(dest.dc.GetPixel(1, 1), kDest);  // outside the copied area
  }
}

TEST(Drawing, MonochromeBitmapsTakeTheContextColours) {
  // Colour to monochrome: the source's background colour becomes white;
  // monochrome to colour: white takes the background, black the text colour.
  Canvas colour(2, 1, kBlue);
  colour.dc.SetPixel(1, 0, kRed);
  // Going to monochrome, the background colour is taken from the source context, so it is set here
  // and not on mono. Blue pixel 0 matches it and turns white; red pixel 1 doesn't and turns black.
  colour.dc.SetBkColor(kBlue);
  CDC mono;
  mono.CreateCompatibleDC(nullptr);
  CBitmap bits;
  // One plane of one bit per pixel makes the bitmap monochrome, which is what triggers the colour
  // conversion in both copies.
  bits.CreateBitmap(2, 1, 1, 1, nullptr);
  HGDIOBJ old = mono.SelectObject(bits.m_hObject);
  mono.BitBlt(0, 0, 2, 1, &colour.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(mono.GetPixel(0, 0), kWhite);
  EXPECT_EQ(mono.GetPixel(1, 0), kBlack);
  Canvas back(2, 1, kWhite);
  // Going back to colour, the destination's colours count: white pixel 0 becomes 0x808080 and
  // black pixel 1 becomes 0x123456.
  back.dc.SetBkColor(0x00808080);
  back.dc.SetTextColor(0x00123456);
  back.dc.BitBlt(0, 0, 2, 1, &mono, 0, 0, SRCCOPY);
  EXPECT_EQ(back.dc.GetPixel(0, 0), 0x00808080u);
  EXPECT_EQ(back.dc.GetPixel(1, 0), 0x00123456u);
  mono.SelectObject(old);
}

TEST(Drawing, CalcRectMeasuresWhatDrawTextInks) {
  struct Case {
    const char* name;
    const char* text;
    UINT format;
    int lines;
  };
  const Case cases[] = {
      {"single", "Wireless", DT_SINGLELINE, 1},
      {"two_lines", "Wireless\nNetwork", 0, 2},
      {"crlf", "Wireless\r\nNetwork", 0, 2},
      {"wrapped", "one two three four five six", DT_WORDBREAK, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(200, 80, kWhite);
    canvas.dc.SetBkMode(TRANSPARENT);
    const QFontMetrics metrics(afx::QtFont(canvas.dc.GetCurrentFont()->m_hObject));
    // For the wrapped case the box holds about two words a line.
    const int width = (c.format & DT_WORDBREAK) ? metrics.horizontalAdvance("three four") + 2 : 200;
    // The rectangle starts with no height, so a correct bottom can only come from the measuring
    // call.
    RECT measured{10, 5, 10 + width, 5};
    const int height = canvas.dc.DrawText(c.text, -1, &measured, c.format | DT_CALCRECT);
    EXPECT_EQ(height, c.lines * metrics.height());
    EXPECT_EQ(measured.bottom - measured.top, height);
    EXPECT_EQ(canvas.Ink(kWhite).size(), 0u);  // measuring draws nothing
    RECT draw{10, 5, 10 + width, 80};
    canvas.dc.DrawText(c.text, -1, &draw, c.format);
    canvas.Save(std::string("text_") + c.name);
    const QRect ink = canvas.InkBox(kWhite);
    ASSERT_FALSE(ink.isNull());
    // A glyph may ink slightly outside its advance width, hence the pixel of slack on the left and
    // the inclusive bound on the right. Vertically the ink must stay within the measured rows,
    // bottom excluded.
    EXPECT_GE(ink.left(), measured.left - 1);
    EXPECT_LE(ink.right(), measured.right);
    EXPECT_GE(ink.top(), measured.top);
    EXPECT_LT(ink.bottom(), measured.bottom);
    // The last line inks below the first line's box.
    if (c.lines > 1) { EXPECT_GE(ink.bottom(), measured.top + (c.lines - 1) * metrics.height()); }
  }
}

TEST(Drawing, PrefixesUnderlineTheNextCharacterAndDoubledOnesShowOne) {
  // Returns the width DT_CALCRECT reports for one line, so that strings can be compared by the
  // characters they really show.
  auto measure = [](const char* text, UINT format) {
    Canvas canvas(10, 10, kWhite);
    RECT r{0, 0, 0, 0};
    canvas.dc.DrawText(text, -1, &r, format | DT_CALCRECT | DT_SINGLELINE);
    return r.right - r.left;
  };
  EXPECT_EQ(measure("&File", 0), measure("File", 0));
  EXPECT_EQ(measure("R&&D", 0), measure("R&D", DT_NOPREFIX));
  // With DT_NOPREFIX the ampersand is an ordinary character and adds its own width.
  EXPECT_GT(measure("&File", DT_NOPREFIX), measure("File", 0));

  // Drawn: "&W" is "W" plus one row of pixels under it.
  Canvas plain(40, 30, kWhite), prefixed(40, 30, kWhite);
  RECT r1{2, 2, 40, 30}, r2{2, 2, 40, 30};
  plain.dc.DrawText("W", -1, &r1, DT_SINGLELINE);
  prefixed.dc.DrawText("&W", -1, &r2, DT_SINGLELINE);
  prefixed.Save("text_prefix_underline");
  std::vector<std::string> extra;
  const QImage* a = plain.dc.Target();
  const QImage* b = prefixed.dc.Target();
  QRect box;
  // Collects the box around the pixels that differ between the two pictures. As the text is
  // otherwise the same, that box is the underline.
  for (int y = 0; y < a->height(); ++y)
    for (int x = 0; x < a->width(); ++x)
      if (a->pixel(x, y) != b->pixel(x, y)) box |= QRect(x, y, 1, 1);
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(box.height(), 1);
  const QRect glyph = plain.InkBox(kWhite);
  // The underline must lie below the glyph's top row and reach both sides of the glyph to within a
  // pixel.
  EXPECT_GT(box.top(), glyph.top());
  EXPECT_LE(box.left(), glyph.left() + 1);
  EXPECT_GE(box.right(), glyph.right() - 1);
  // Equal pixels inside the box would go unnoticed above, so the row is checked for gaps: it must
  // be solid black.
  for (int x = box.left(); x <= box.right(); ++x) EXPECT_EQ(prefixed.dc.GetPixel(x, box.top()), kBlack);
}

TEST(Drawing, AlignmentAndEllipsisKeepTheTextInItsBox) {
  struct Case {
    const char* name;
    UINT format;
    const char* text;
  };
  const Case cases[] = {
      {"right", DT_SINGLELINE | DT_RIGHT | DT_VCENTER, "Right"},
      {"center", DT_SINGLELINE | DT_CENTER | DT_BOTTOM, "Mid"},
      {"ellipsis", DT_SINGLELINE | DT_END_ELLIPSIS, "A very long network name that does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(120, 40, kWhite);
    RECT box{10, 4, 90, 36};
    canvas.dc.SetBkMode(TRANSPARENT);
    // Measuring writes into its rectangle, so it gets a copy and box keeps the bounds for the real
    // draw.
    RECT measured = box;
    canvas.dc.DrawText(c.text, -1, &measured, c.format | DT_CALCRECT);
    canvas.dc.DrawText(c.text, -1, &box, c.format);
    canvas.Save(std::string("text_align_") + c.name);
    const QRect ink = canvas.InkBox(kWhite);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 10);
    EXPECT_LT(ink.right(), 90);
    // The long name may measure wider than the box, so its width is capped at the box's 80 pixels
    // (90 - 10).
    const int w = std::min<int>(measured.right - measured.left, 80);
    if (c.format & DT_RIGHT) { EXPECT_GE(ink.left(), 90 - w - 1); }
    // The box's centre is x = (10 + 90) / 2 = 50 and y = (4 + 36) / 2 = 20. The tolerances allow
    // for ink that isn't centred in its character cell.
    if (c.format & DT_CENTER) { EXPECT_NEAR((ink.left() + ink.right()) / 2, 50, 3); }
    if (c.format & DT_BOTTOM) { EXPECT_GT(ink.top(), 20); }
    if (c.format & DT_VCENTER) { EXPECT_NEAR((ink.top() + ink.bottom()) / 2, 20, 4); }
  }
}

TEST(Drawing, OpaqueTextFillsItsBackgroundTransparentDoesNot) {
  for (int mode : {OPAQUE, TRANSPARENT}) {
    Canvas canvas(60, 20, kWhite);
    canvas.dc.SetBkMode(mode);
    canvas.dc.SetBkColor(kBlue);
    RECT r{0, 0, 60, 20};
    canvas.dc.DrawText("ii", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    // Pixel (0,0) lies in the text's cell but is expected to be free of glyph ink, so it shows the
    // background fill. Comparing two booleans covers both modes: blue if opaque, not blue if
    // transparent.
    EXPECT_EQ(canvas.dc.GetPixel(0, 0) == kBlue, mode == OPAQUE);
    EXPECT_EQ(canvas.dc.GetPixel(59, 19), kWhite);  // beyond the text
  }
}

TEST(Drawing, EdgesUseTheSystemShadesOnTheirSides) {
  struct Case {
    UINT edge;
    UINT flags;
    int row0, row1;  // colours of the top two rows (system colour indices)
  };
  const Case cases[] = {
      {EDGE_ETCHED, BF_TOP, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
      {EDGE_SUNKEN, BF_RECT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW},
      {EDGE_RAISED, BF_RECT, COLOR_3DLIGHT, COLOR_BTNHIGHLIGHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    Canvas canvas(10, 10, kRed);
    // The top is at 2, so the edge's two lines fall on rows 2 and 3 and row 1 must stay red.
    // Column 4 keeps clear of the corners.
    RECT r{0, 2, 10, 8};
    canvas.dc.DrawEdge(&r, c.edge, c.flags);
    EXPECT_EQ(canvas.dc.GetPixel(4, 2), GetSysColor(c.row0));
    EXPECT_EQ(canvas.dc.GetPixel(4, 3), GetSysColor(c.row1));
    EXPECT_EQ(canvas.dc.GetPixel(4, 1), kRed);
    // With BF_TOP alone the bottom side isn't drawn, so the rectangle's last row, 7, keeps its
    // colour.
    if (c.flags == BF_TOP) { EXPECT_EQ(canvas.dc.GetPixel(4, 7), kRed); }
  }
  // Etched, all sides: the bottom-right corner belongs to the bottom line.
  Canvas canvas(10, 10, kRed);
  RECT r{0, 0, 10, 10};
  canvas.dc.DrawEdge(&r, EDGE_ETCHED, BF_RECT);
  canvas.Save("edge_etched");
  EXPECT_EQ(canvas.dc.GetPixel(9, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
  // The outer right and bottom lines are highlight and also own the corners they share with the
  // shadow lines at the top and left. The shadow line lies one pixel further in, at (8,8).
  EXPECT_EQ(canvas.dc.GetPixel(9, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(canvas.dc.GetPixel(0, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(canvas.dc.GetPixel(8, 8), GetSysColor(COLOR_BTNSHADOW));
}

TEST(Drawing, FrameControlCheckBoxesShowTheirState) {
  Canvas canvas(60, 16, kRed);
  const UINT states[] = {DFCS_BUTTONCHECK, DFCS_BUTTONCHECK | DFCS_CHECKED, DFCS_BUTTONRADIO | DFCS_CHECKED,
                         DFCS_BUTTONPUSH};
  for (int i = 0; i < 4; ++i) {
    // Four 13 x 13 boxes start 15 pixels apart, at x = 0, 15, 30 and 45. Two red columns between
    // them show whether a box draws past its right edge.
    RECT r{i * 15, 1, i * 15 + 13, 14};
    canvas.dc.DrawFrameControl(&r, DFC_BUTTON, states[i]);
  }
  canvas.Save("frame_control_buttons");
  // Unchecked: the inside is the window colour all over; checked: ink in it.
  auto inkInside = [&](int left) {
    // Counts text-coloured pixels in the 7 x 7 square that starts 3 pixels in from the box's left
    // and top, which keeps the border out of the count.
    int n = 0;
    for (int y = 4; y < 11; ++y)
      for (int x = left + 3; x < left + 10; ++x) n += canvas.dc.GetPixel(x, y) == GetSysColor(COLOR_BTNTEXT);
    return n;
  };
  EXPECT_EQ(inkInside(0), 0);
  EXPECT_GT(inkInside(15), 6);
  EXPECT_GT(inkInside(30), 0);
  EXPECT_EQ(canvas.dc.GetPixel(0, 1), GetSysColor(COLOR_BTNSHADOW));   // sunken edge
  EXPECT_EQ(canvas.dc.GetPixel(13, 1), kRed);                          // the box ends at right - 1
  EXPECT_EQ(canvas.dc.GetPixel(50, 7), GetSysColor(COLOR_BTNFACE));    // push button face
}

TEST(Drawing, ImageListsLeaveTheKeyColourTransparent) {
  // Two 3 x 2 images in one bitmap; magenta is the key colour.
  constexpr COLORREF kKey = 0xFF00FF;
  Canvas strip(6, 2, kKey);
  // With images 3 pixels wide, strip pixel (0,0) belongs to image 0, and (4,1) is pixel (1,1) of
  // image 1. Drawn at (4,1), that black pixel lands on (5,2).
  strip.dc.SetPixel(0, 0, kRed);
  strip.dc.SetPixel(4, 1, kBlack);
  CImageList list;
  ASSERT_TRUE(list.Create(3, 2, ILC_COLOR24 | ILC_MASK, 2, 0));
  CBitmap copy;
  // Add takes a bitmap, so the strip's pixels are copied into one of the same size before they are
  // cut up.
  copy.CreateBitmap(6, 2, 1, 32, nullptr);
  *afx::GdiBitmapImage(copy) = *strip.dc.Target();
  EXPECT_EQ(list.Add(&copy, kKey), 0);
  EXPECT_EQ(list.GetImageCount(), 2);

  Canvas canvas(8, 4, kBlue);
  EXPECT_TRUE(list.Draw(&canvas.dc, 0, POINT{1, 1}, ILD_NORMAL));
  EXPECT_TRUE(list.Draw(&canvas.dc, 1, POINT{4, 1}, ILD_TRANSPARENT));
  canvas.Save("image_list_key_colour");
  EXPECT_EQ(canvas.dc.GetPixel(1, 1), kRed);
  EXPECT_EQ(canvas.dc.GetPixel(2, 1), kBlue);  // key colour: the background shows
  EXPECT_EQ(canvas.dc.GetPixel(5, 2), kBlack);
  EXPECT_EQ(canvas.dc.GetPixel(4, 2), kBlue);
  // The two images have indexes 0 and 1, so 2 is out of range and the draw must report failure.
  EXPECT_FALSE(list.Draw(&canvas.dc, 2, POINT{0, 0}, ILD_NORMAL));

  // A list background colour fills the masked pixels in a normal draw.
  list.SetBkColor(kWhite);
  list.Draw(&canvas.dc, 0, POINT{1, 1}, ILD_NORMAL);
  EXPECT_EQ(canvas.dc.GetPixel(2, 1), kWhite);
  // Selected: the image blends half and half with the blend colour.
  IMAGELISTDRAWPARAMS p{sizeof p, list, 0, canvas.dc, 1, 1, 0, 0, 0, 0, CLR_NONE, 0x000000, ILD_SELECTED, SRCCOPY};
  ImageList_DrawIndirect(&p);
  // Red 255 blended half and half with black 0 gives 127.5, expected as 128.
  EXPECT_EQ(canvas.dc.GetPixel(1, 1), RGB(128, 0, 0));
}

TEST(Drawing, RegionsCombineAndFrame) {
  CRgn round, tail, both;
  // Corner ellipses of 24 x 24 give a radius of 12, enough to leave (0,0) and (39,29) outside.
  round.CreateRoundRectRgn(0, 0, 40, 30, 24, 24);
  const POINT triangle[] = {{10, 30}, {20, 30}, {10, 45}};
  tail.CreatePolygonRgn(triangle, 3, ALTERNATE);
  // CombineRgn and CopyRgn write into a region that already exists, so the targets are first
  // created empty.
  both.CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(both.CombineRgn(&round, &tail, RGN_OR), COMPLEXREGION);
  EXPECT_FALSE(both.PtInRegion(0, 0));  // the rounded corner is cut away
  EXPECT_FALSE(both.PtInRegion(39, 29));
  EXPECT_TRUE(both.PtInRegion(20, 15));
  // At y = 35 the triangle has narrowed from 20 to about 16.7 on its right side, so x = 12 is
  // still inside.
  EXPECT_TRUE(both.PtInRegion(12, 35));  // in the tail
  EXPECT_FALSE(both.PtInRegion(40, 15));  // right edge is outside
  CRgn same;
  same.CreateRectRgn(0, 0, 0, 0);
  same.CopyRgn(&both);
  EXPECT_TRUE(same.EqualRgn(&both));
  // The shape stays the same, but regions are equal only if they also lie in the same place.
  same.OffsetRgn(1, 1);
  EXPECT_FALSE(same.EqualRgn(&both));

  Canvas canvas(50, 50, kWhite);
  CBrush frame(kBlack);
  // The frame is drawn inside the region, one pixel thick: row 0 is black and row 1 is already
  // free of it.
  canvas.dc.FrameRgn(&both, &frame, 1, 1);
  canvas.Save("region_frame");
  EXPECT_EQ(canvas.dc.GetPixel(20, 0), kBlack);   // top edge
  EXPECT_EQ(canvas.dc.GetPixel(20, 1), kWhite);   // inside
  EXPECT_EQ(canvas.dc.GetPixel(0, 15), kBlack);   // left edge
  EXPECT_EQ(canvas.dc.GetPixel(0, 0), kWhite);    // outside the corner
}

TEST(Drawing, ClipBoxAndOriginMoveTheDrawing) {
  Canvas canvas(10, 10, kWhite);
  canvas.dc.IntersectClipRect(2, 2, 5, 5);
  RECT box;
  EXPECT_EQ(canvas.dc.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 5);
  // The fill asks for the whole canvas, so the 3 x 3 block that changes is the clip's doing.
  canvas.dc.FillSolidRect(0, 0, 10, 10, kRed);
  EXPECT_EQ(canvas.InkBox(kWhite), QRect(2, 2, 3, 3));
  // Takes the clip off, so that the rest depends on the origin alone.
  canvas.dc.SelectClipRgn(nullptr);
  canvas.dc.SetViewportOrg(3, 4);
  canvas.dc.SetPixel(0, 0, kBlue);
  // GetPixel also goes through the origin, so it is reset before the read; otherwise (3,4) would
  // mean device pixel (6,8).
  canvas.dc.SetViewportOrg(0, 0);
  EXPECT_EQ(canvas.dc.GetPixel(3, 4), kBlue);
}

TEST(Drawing, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  };
  // 5 / 2 = 2.5 gives 3 and -2.5 gives -3; 21 / 2 = 10.5 gives 11; 9600 / 2540 = 3.78 gives 4. A
  // zero divisor returns -1.
  const Case cases[] = {{5, 1, 2, 3}, {-5, 1, 2, -3}, {7, 3, 2, 11}, {1, 1, 3, 0}, {2, 1, 3, 1},
                        {100, 96, 2540, 4}, {1, 1, 0, -1}, {256, 10, 20, 128}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(Drawing, ColourRefsKeepRedInTheLowByte) {
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
  EXPECT_EQ(GetRValue(0x00563412), 0x12);
  EXPECT_EQ(GetBValue(0x00563412), 0x56);
  Canvas canvas(1, 1, RGB(255, 0, 0));
  // QImage pixels hold red and blue in the opposite order to a COLORREF, so this catches a
  // conversion that forgets to swap them.
  EXPECT_EQ(qRed(canvas.dc.Target()->pixel(0, 0)), 255);
  EXPECT_EQ(qBlue(canvas.dc.Target()->pixel(0, 0)), 0);
}

// MaskBlt as the transparent picture uses it: a mask made from the image
// with magenta as the background colour (magenta 1, the rest 0), then the
// image copied where the mask is 0 and the destination kept where it is 1.
TEST(DrawingMaskBlt, MaskChoosesBetweenTheForegroundAndBackgroundOperations) {
  constexpr COLORREF kMagenta = 0xFF00FF;
  Canvas image(4, 1, kMagenta);
  image.dc.SetPixel(0, 0, kRed);
  image.dc.SetPixel(2, 0, kWhite);
  CDC maskDc;
  maskDc.CreateCompatibleDC(nullptr);
  CBitmap mask;
  mask.CreateBitmap(4, 1, 1, 1, nullptr);
  HGDIOBJ oldMask = maskDc.SelectObject(mask.m_hObject);
  // As the source's background colour, magenta becomes 1 in the mask and the other pixels 0.
  image.dc.SetBkColor(kMagenta);
  ASSERT_TRUE(maskDc.BitBlt(0, 0, 4, 1, &image.dc, 0, 0, SRCCOPY));
  maskDc.SelectObject(oldMask);

  struct Case {
    const char* name;
    DWORD rop4;
    COLORREF expected[4];
  };
  // Worked out pixel by pixel: mask bits 0 1 0 1 (red, magenta, white, magenta).
  const Case cases[] = {
      {"copy where 0, keep where 1", 0xCCAA0020, {kRed, kBlue, kWhite, kBlue}},
      {"copy where 1, black where 0", MAKEROP4(SRCCOPY, 0x00000042), {kBlack, kMagenta, kBlack, kMagenta}},
  };
  // MAKEROP4 puts the second operation's code in the top byte, used where the mask is 0, and keeps
  // the first below it for where the mask is 1. SRCCOPY's 0xCC thus lands above 0x00AA0029.
  EXPECT_EQ(MAKEROP4(0x00AA0029, SRCCOPY), 0xCCAA0029u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas dest(4, 1, kBlue);
    ASSERT_TRUE(dest.dc.MaskBlt(0, 0, 4, 1, &image.dc, 0, 0, static_cast<HBITMAP>(mask.m_hObject), 0, 0, c.rop4));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.dc.GetPixel(x, 0), c.expected[x]) << x;
  }

  // Without a mask the foreground operation holds everywhere.
  Canvas plain(4, 1, kBlue);
  ASSERT_TRUE(plain.dc.MaskBlt(0, 0, 4, 1, &image.dc, 0, 0, nullptr, 0, 0, 0xCCAA0020));
  // The foreground operation here is 0xAA, keep the destination, so the canvas stays blue.
  EXPECT_EQ(plain.dc.GetPixel(0, 0), kBlue);
  // A colour bitmap is no mask, and a mask must cover the rectangle:
  // nothing is drawn.
  CBitmap colour;
  colour.CreateBitmap(4, 1, 1, 32, nullptr);
  Canvas refused(4, 1, kBlue);
  EXPECT_FALSE(refused.dc.MaskBlt(0, 0, 4, 1, &image.dc, 0, 0, static_cast<HBITMAP>(colour.m_hObject), 0, 0, 0xCCAA0020));
  // Starting at mask column 1, four pixels would need columns 1 to 4, but the mask ends at column
  // 3.
  EXPECT_FALSE(refused.dc.MaskBlt(0, 0, 4, 1, &image.dc, 0, 0, static_cast<HBITMAP>(mask.m_hObject), 1, 0, 0xCCAA0020));
  EXPECT_TRUE(refused.Ink(kBlue).empty());
}

}  // namespace
