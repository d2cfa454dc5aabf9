// CShadedProgressCtrl; see shaded_progress_ctrl.h.
#include "utility/shell/controls/shaded_progress_ctrl.h"

#include <cstdio>
#include <initializer_list>

#include "platform/afx/resources/cstring.h"

// Paints a progress bar as a shaded tube in tints of one base colour, or as slanted stripes that
// move while in marquee mode. SetBarColor derives the shades and rebuilds the pens; OnPaint fills
// the bar with the lightest shade in an off-screen bitmap, lets one of three Draw methods lay the
// pens over it, and copies the result to the window. In marquee mode the timer advances
// m_nMarqueePos and forces each repaint. The shades must be computed before the pens, which are
// made from them.
BEGIN_MESSAGE_MAP(CShadedProgressCtrl, CProgressCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

// A channel that would leave 0 to 255 keeps its old value and is not clamped: with a step of 32,
// 240 stays 240 while 200 becomes 232. Repeated shading can therefore shift the hue.
COLORREF Shade(COLORREF colour, int step) {
  auto channel = [step](int c) {
    const int shaded = c + step;
    return static_cast<BYTE>(shaded >= 0 && shaded <= 255 ? shaded : c);
  };
  return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

// Rounds down for negative values too, where plain division rounds towards zero: -5 gives -3, not
// -2.
int FloorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// A pen selected for the life of the object.
struct PenIn {
  CDC* dc;
  HGDIOBJ old;
  PenIn(CDC* d, CPen& pen) : dc(d), old(d->SelectObject(pen.m_hObject)) {}
  // Puts the old pen back at the end of each block, so no member pen is still selected when
  // CreatePens deletes it.
  ~PenIn() { dc->SelectObject(old); }
};

// A connected line through the points, each segment without its end point.
void Path(CDC* dc, std::initializer_list<POINT> points) {
  // At least one point is needed. Since LineTo leaves out its end, a corner is drawn by the
  // segment that starts there, and the last point stays unpainted.
  auto it = points.begin();
  dc->MoveTo(*it);
  for (++it; it != points.end(); ++it) dc->LineTo(*it);
}

}  // namespace

COLORREF CShadedProgressCtrl::Lighten(COLORREF colour) { return Shade(colour, kShadeStep); }
COLORREF CShadedProgressCtrl::Darken(COLORREF colour) { return Shade(colour, -kShadeStep); }

// Halfway between the two colours, rounded down in each channel: 105 and 160 give 160 - 28 = 132.
COLORREF CShadedProgressCtrl::MidShadow(COLORREF dk, COLORREF btn) {
  auto mid = [](int d, int b) { return static_cast<BYTE>(b + FloorHalf(d - b)); };
  return RGB(mid(GetRValue(dk), GetRValue(btn)), mid(GetGValue(dk), GetGValue(btn)),
             mid(GetBValue(dk), GetBValue(btn)));
}

CShadedProgressCtrl::CShadedProgressCtrl() {
  ComputeShades();
  CreatePens();
}

CShadedProgressCtrl::~CShadedProgressCtrl() = default;  // the pens delete themselves

// Each shade is derived from the one before it, so the order matters. The two system shadow
// colours are read again on each call.
void CShadedProgressCtrl::ComputeShades() {
  m_crLight1 = Lighten(m_crBase);
  m_crLight2 = Lighten(m_crLight1);
  m_crLight3 = Lighten(m_crLight2);
  m_crDark1 = Darken(m_crBase);
  m_crDark2 = Darken(m_crDark1);
  m_crDkShadow = GetSysColor(COLOR_3DDKSHADOW);
  m_crBtnShadow = GetSysColor(COLOR_BTNSHADOW);
  m_crMidShadow = MidShadow(m_crDkShadow, m_crBtnShadow);
}

void CShadedProgressCtrl::CreatePens() {
  const std::pair<CPen*, COLORREF> pens[] = {
      {&m_penBase, m_crBase},         {&m_penLight1, m_crLight1},       {&m_penLight2, m_crLight2},
      {&m_penDark1, m_crDark1},       {&m_penDark2, m_crDark2},         {&m_penDkShadow, m_crDkShadow},
      {&m_penMidShadow, m_crMidShadow}, {&m_penBtnShadow, m_crBtnShadow}};
  for (auto [pen, colour] : pens) {
    // CreatePens runs again for every new bar colour, so the pen from the previous run is freed
    // first. m_crLight3 needs no pen, as it serves only as the fill.
    pen->DeleteObject();
    pen->CreatePen(PS_SOLID, 1, colour);
  }
}

void CShadedProgressCtrl::SetBarColor(COLORREF colour) {
  m_crBase = colour;
  ComputeShades();
  CreatePens();
  // Without a window only the colours and pens change, so the colour can be set before the control
  // is created.
  if (m_hWnd != nullptr) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Needs an existing window, which owns the timer. Starting always begins at position 0.
void CShadedProgressCtrl::SetMarquee(BOOL marquee) {
  m_bMarquee = marquee;
  if (marquee) {
    m_nMarqueePos = 0;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    SetTimer(kMarqueeTimer, kMarqueeMs);
  } else {
    KillTimer(kMarqueeTimer);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void CShadedProgressCtrl::OnTimer(UINT_PTR id) {
  if (id != kMarqueeTimer) return;
  // The timer is stopped during the repaint and started afresh, so the interval counts from the
  // end of the painting and slow painting cannot pile up ticks.
  KillTimer(kMarqueeTimer);
  // 20 is the distance between stripes, so going from 19 back to 0 looks like one more step.
  m_nMarqueePos = (m_nMarqueePos + 1) % 20;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  SetTimer(kMarqueeTimer, kMarqueeMs);
}

void CShadedProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  RECT bar = client;
  const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
  const int width = client.right - client.left, height = client.bottom - client.top;

  // All layers are drawn off-screen and shown by a single copy, which avoids flicker.
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, width, height);
  HGDIOBJ oldBitmap = memory.SelectObject(bitmap.m_hObject);
  memory.FillSolidRect(&bar, GetSysColor(COLOR_BTNFACE));

  int lower = 0, upper = 0;
  GetRange(lower, upper);
  const int position = GetPos();
  // The share of the range done, 0 for an empty range.
  const double done = upper != lower ? static_cast<double>(position - lower) / (upper - lower) : 0.0;
  // The filled length is cut to whole pixels: a quarter of 201 is 50. A vertical bar grows from
  // the bottom. In marquee mode the bar keeps the whole client area.
  if (!m_bMarquee) {
    if (vertical) {
      bar.top = bar.bottom - static_cast<int>(done * height);
    } else {
      bar.right = bar.left + static_cast<int>(done * width);
    }
  }
  CBrush light3(m_crLight3);
  memory.FillRect(&bar, &light3);
  if (m_bMarquee) {
    DrawMarquee(&memory, bar, vertical);
  } else if (vertical) {
    DrawVerticalBar(&memory, bar);
  } else {
    DrawHorizontalBar(&memory, bar);
  }
  dc.BitBlt(client.left, client.top, width, height, &memory, 0, 0, SRCCOPY);

  if (m_bShowPercent) {
    // The percentage of the range done, from the position itself (the
    // filled pixels would show 49 for half of a bar of odd width).
    int percent = 100;
    if (!m_bMarquee) {
      // Widened to 64 bits because the distance times 100 can exceed an int in a large range.
      const long long span = static_cast<long long>(upper) - lower;
      percent = span != 0 ? static_cast<int>((static_cast<long long>(position) - lower) * 100 / span) : 0;
    }
    CString unit;
    unit.LoadString(2236);
    char text[64];
    std::snprintf(text, sizeof text, "%i%s", percent, static_cast<const char*>(unit));
    // Drawn straight onto the window after the copy, so the text lies over the finished bar.
    HDC windowDc = ::GetDC(m_hWnd);
    if (windowDc != nullptr) {
      CDC* out = CDC::FromHandle(windowDc);
      out->SetBkMode(TRANSPARENT);
      RECT area = client;
      out->DrawText(text, -1, &area, DT_CENTER);
      ::ReleaseDC(m_hWnd, windowDc);
    }
  }
  // The bitmap is destroyed before the device context, so it must be deselected here.
  memory.SelectObject(oldBitmap);
}

// From the top edge inwards the rows are dark 1, base, light 1 and light 2; from the bottom edge
// inwards dark 2, dark 1, base, light 1 and light 2. In a bar 20 high, rows 4 to 14 keep the fill.
// Later blocks draw over earlier ones, so their order counts.
void CShadedProgressCtrl::DrawHorizontalBar(CDC* dc, const RECT& q) {
  const int L = q.left, T = q.top, R = q.right, B = q.bottom;
  if (R <= L) return;
  {
    PenIn pen(dc, m_penLight1);
    Path(dc, {{L + 2, B - 4}, {R - 2, B - 4}});
    Path(dc, {{L + 2, T + 2}, {R - 2, T + 2}});
    // At column L + 1 each band sits one row nearer the edge than in the rest of the bar, which
    // rounds the left end.
    dc->SetPixel(L + 1, B - 3, m_crLight1);
    dc->SetPixel(L + 1, T + 1, m_crLight1);
  }
  {
    PenIn pen(dc, m_penLight2);
    Path(dc, {{L + 2, B - 5}, {R - 3, B - 5}, {R - 3, T + 3}, {L + 1, T + 3}});
    dc->SetPixel(L + 1, B - 4, m_crLight2);
    dc->SetPixel(L + 1, T + 2, m_crLight2);
  }
  {
    PenIn pen(dc, m_penBase);
    Path(dc, {{L, B - 1}, {L, T}, {L + 2, T}});
    dc->SetPixel(L + 1, B - 2, m_crBase);
    Path(dc, {{L + 2, B - 3}, {R - 2, B - 3}});
    Path(dc, {{L + 2, T + 1}, {R - 1, T + 1}});
  }
  {
    PenIn pen(dc, m_penDark1);
    Path(dc, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
    Path(dc, {{L + 2, T}, {R, T}});
    dc->SetPixel(L + 1, B - 1, m_crDark1);
  }
  {
    PenIn pen(dc, m_penDark2);
    Path(dc, {{L + 2, B - 1}, {R - 1, B - 1}, {R - 1, T}});
  }
  {
    PenIn pen(dc, m_penMidShadow);
    // This column and the next lie just outside the filled part and form its shadow. On a full bar
    // they fall outside the bitmap and are clipped.
    Path(dc, {{R, T}, {R, B}});
  }
  {
    PenIn pen(dc, m_penBtnShadow);
    Path(dc, {{R + 1, T}, {R + 1, B}});
  }
}

// The horizontal scheme turned on its side: its top bands become the left columns and its bottom
// bands the right ones. No shadow is drawn beyond the end.
void CShadedProgressCtrl::DrawVerticalBar(CDC* dc, const RECT& q) {
  const int L = q.left, T = q.top, R = q.right, B = q.bottom;
  if (B <= T) return;
  // Each end takes two rows of its own, so a bar under 4 high has no room for them and becomes a
  // plain outlined box.
  if (B - T < 4) {
    CBrush base(m_crBase);
    PenIn pen(dc, m_penDark1);
    HGDIOBJ oldBrush = dc->SelectObject(base.m_hObject);
    dc->Rectangle(&q);
    dc->SelectObject(oldBrush);
    return;
  }
  {
    PenIn pen(dc, m_penBase);
    Path(dc, {{L, T + 1}, {L, T}, {R, T}});
    Path(dc, {{L + 1, B - 2}, {L + 1, T + 1}});
    Path(dc, {{R - 3, B - 3}, {R - 3, T + 1}});
    // In row T + 1 the bands move one column nearer the edge, which rounds the upper end.
    dc->SetPixel(R - 2, T + 1, m_crBase);
  }
  {
    PenIn pen(dc, m_penLight1);
    Path(dc, {{L + 2, B - 3}, {L + 2, T + 1}});
    Path(dc, {{R - 4, B - 3}, {R - 4, T + 1}});
    dc->SetPixel(L + 1, T + 1, m_crLight1);
    dc->SetPixel(R - 3, T + 1, m_crLight1);
  }
  {
    PenIn pen(dc, m_penLight2);
    Path(dc, {{L + 3, B - 3}, {L + 3, T + 1}});
    Path(dc, {{R - 5, B - 3}, {R - 5, T + 1}});
    dc->SetPixel(L + 2, T + 1, m_crLight2);
    dc->SetPixel(R - 4, T + 1, m_crLight2);
  }
  {
    PenIn pen(dc, m_penDark1);
    Path(dc, {{L, B - 1}, {L, T + 1}});
    Path(dc, {{L + 2, B - 2}, {R - 2, B - 2}, {R - 2, T + 1}});
    dc->SetPixel(R - 1, T + 1, m_crDark1);
  }
  {
    PenIn pen(dc, m_penDark2);
    Path(dc, {{L + 1, B - 1}, {R - 1, B - 1}, {R - 1, T + 1}});
  }
}

// Draws one-pixel lines at 45 degrees in groups that repeat every 20 pixels. Offsets 1 to 10 shade
// from dark to light and back; the rest of each period shows the light fill. Parts outside the
// bitmap are clipped.
void CShadedProgressCtrl::DrawMarquee(CDC* dc, const RECT& q, bool vertical) {
  // The pen of each offset within a stripe; offset 6 keeps the fill.
  CPen* const byOffset[11] = {nullptr,      &m_penDark2,  &m_penDark1,  &m_penBase,   &m_penLight1, &m_penLight2,
                              nullptr,      &m_penLight2, &m_penLight1, &m_penBase,   &m_penDark1};
  const int L = q.left, T = q.top, R = q.right, B = q.bottom;
  const int width = R - L, height = B - T;
  // The two extra stripes cover the cut-off period and the one that starts before the edge: a
  // length of 200 gives 12.
  const int stripes = (vertical ? height : width) / 20 + 2;
  for (int i = 0; i < stripes; ++i) {
    for (int d = 1; d <= 10; ++d) {
      if (byOffset[d] == nullptr) continue;
      PenIn pen(dc, *byOffset[d]);
      if (vertical) {
        // Counted from the bottom, so a growing position moves the stripes upwards.
        const int s = B - m_nMarqueePos - 20 * i;
        Path(dc, {{L, s + d - 1}, {R + 1, s + d + width}});
      } else {
        // The first stripe starts one period left of the bar, so none is missing as the pattern
        // moves right. With L = 0 and position 5 the stripes start at -15, 5, 25 and so on.
        const int s = L + m_nMarqueePos - 20 + 20 * i;
        Path(dc, {{s + d, T}, {s + d + height, B}});
      }
    }
  }
}
