// Device contexts: CDC drawing into an image with the Win32 rules; see gdi.h.
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/drawing/gdi_internal.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/windows/wnd.h"
#include "platform/win32/registry/registry.h"

using afx_gdi::GdiObject;
using afx_gdi::Kind;


// Draws into a QImage by the rules of GDI. Target picks the image: the bitmap selected into a
// memory context, or else the surface of the attached window. Callers pass logical coordinates and
// the drawing methods add origin_, while clip_ is already held in image pixels. The blits meet in
// Blit, and lines, edges and controls are mostly built from PlotPixel and FillSolidRect. An HDC is
// the address of its CDC, which is how the functions at the end reach these methods, so a handle
// is good only while its object lives.
CDC::CDC() : pen_(static_cast<HPEN>(GetStockObject(BLACK_PEN))), brush_(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) {
  m_hDC = reinterpret_cast<HDC>(this);
}

CDC::~CDC() { DeleteDC(); }

CDC* CDC::FromHandle(HDC dc) { return reinterpret_cast<CDC*>(dc); }

// Starts with a monochrome bitmap of one pixel, as in Win32, so a real bitmap must be selected
// before drawing shows more. The context passed in is not used, and a second call on the same
// object fails.
BOOL CDC::CreateCompatibleDC(CDC*) {
  if (memory_) return FALSE;
  memory_ = true;
  defaultBitmap_ = ::CreateBitmap(1, 1, 1, 1, nullptr);
  bitmap_ = defaultBitmap_;
  return TRUE;
}

// Frees only the default bitmap; one that was selected stays with its owner. Clearing memory_
// first makes a repeated call, such as the destructor's after an explicit one, return FALSE
// without freeing again.
BOOL CDC::DeleteDC() {
  if (!memory_) return FALSE;
  memory_ = false;
  afx::DeleteGdiObject(defaultBitmap_);
  defaultBitmap_ = nullptr;
  bitmap_ = nullptr;
  return TRUE;
}

void CDC::AttachWindowSurface(CWnd* window) {
  window_ = window;
  windowSurface_ = afx::WindowSurface(window);
}

// Looked up on each call, so a newly selected bitmap takes effect at once. The result can be null,
// and the drawing methods test for that.
QImage* CDC::Target() const {
  if (memory_) return afx::GdiBitmapImage(bitmap_);
  return windowSurface_;
}

// In image pixels and never larger than the image; without an image it is empty.
QRegion CDC::EffectiveClip() const {
  const QImage* t = Target();
  QRegion all = t != nullptr ? QRegion(0, 0, t->width(), t->height()) : QRegion();
  return clipped_ ? (all & clip_) : all;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  if (object == nullptr) return nullptr;
  // Fonts are recognised by their own lookup before the table is asked. A null font_ stands for
  // the default font, and the stock handle is returned in its place so that the caller has
  // something to select back.
  if (CFont::FromHandle(static_cast<HFONT>(object)) != nullptr || object == GetStockObject(DEFAULT_GUI_FONT)) {
    HFONT old = font_;
    font_ = static_cast<HFONT>(object);
    return old != nullptr ? old : GetStockObject(DEFAULT_GUI_FONT);
  }
  GdiObject* o = afx_gdi::Find(object);
  if (o == nullptr) return nullptr;
  switch (o->kind) {
    case Kind::kPen: {
      HPEN old = pen_;
      pen_ = static_cast<HPEN>(object);
      return old;
    }
    case Kind::kBrush: {
      HBRUSH old = brush_;
      brush_ = static_cast<HBRUSH>(object);
      return old;
    }
    case Kind::kBitmap: {
      // A window's context draws on its surface and takes no bitmap.
      if (!memory_) return nullptr;
      HBITMAP old = bitmap_;
      bitmap_ = static_cast<HBITMAP>(object);
      return old;
    }
    case Kind::kRegion:
      SelectClipRgn(nullptr);
      clipped_ = true;
      // The region is copied and shifted by the present origin, so neither changing the region nor
      // moving the origin later affects the clip. The return value is a region code and not the
      // previous object, so it must not be selected back.
      clip_ = o->region.translated(origin_.x, origin_.y);
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(o->region.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION));
  }
  return nullptr;
}

namespace {
template <typename T>
T* Wrap(HGDIOBJ old, T* fresh) {
  // The previous object as a temporary wrapper, as MFC's FromHandle does;
  // callers only select it back.
  static thread_local T held[8];
  // Each wrapper type has its own ring of eight slots in each thread. The ninth call for a type
  // reuses the first slot, so a returned pointer is only good for a short while and should not be
  // kept.
  static thread_local int next = 0;
  if (old == nullptr) return nullptr;
  (void)fresh;
  T& slot = held[next++ % 8];
  slot.m_hObject = nullptr;
  slot.m_hObject = old;
  return &slot;
}
// Wrappers that never delete what they hold.
struct PenRef : CPen {
  // Runs before the destructor of CPen, which then finds no handle to delete. Without it the slots
  // would take the callers' pens with them when the thread ends.
  ~PenRef() override { m_hObject = nullptr; }
};
struct BrushRef : CBrush {
  ~BrushRef() override { m_hObject = nullptr; }
};
struct BitmapRef : CBitmap {
  ~BitmapRef() override { m_hObject = nullptr; }
};
}  // namespace

CPen* CDC::SelectObject(CPen* pen) { return Wrap<PenRef>(SelectObject(pen->m_hObject), static_cast<PenRef*>(nullptr)); }
CBrush* CDC::SelectObject(CBrush* brush) {
  return Wrap<BrushRef>(SelectObject(brush->m_hObject), static_cast<BrushRef*>(nullptr));
}
// Unlike the other overloads this one accepts null, which changes nothing. It returns the CFont
// registered for the old handle instead of a temporary wrapper.
CFont* CDC::SelectObject(CFont* font) {
  HGDIOBJ old = SelectObject(font != nullptr ? static_cast<HGDIOBJ>(font->m_hObject) : nullptr);
  return CFont::FromHandle(static_cast<HFONT>(old));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return Wrap<BitmapRef>(SelectObject(bitmap->m_hObject), static_cast<BitmapRef*>(nullptr));
}

CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(font_ != nullptr ? font_ : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}
HBITMAP CDC::GetCurrentBitmap() const { return bitmap_; }

COLORREF CDC::SetTextColor(COLORREF c) {
  // After the swap the parameter holds the previous colour, which is what the caller gets back.
  std::swap(c, textColour_);
  return c;
}
COLORREF CDC::SetBkColor(COLORREF c) {
  std::swap(c, bkColour_);
  return c;
}
int CDC::SetBkMode(int mode) {
  std::swap(mode, bkMode_);
  return mode;
}

int CDC::GetClipBox(RECT* rect) const {
  const QRegion r = EffectiveClip();
  if (r.isEmpty()) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  const QRect b = r.boundingRect();
  *rect = RECT{b.left() - origin_.x, b.top() - origin_.y, b.left() + b.width() - origin_.x,
               b.top() + b.height() - origin_.y};
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CDC::SelectClipRgn(const CRgn* region) {
  // No region means no clipping beyond the image itself.
  if (region == nullptr) {
    clipped_ = false;
    clip_ = QRegion();
    return SIMPLEREGION;
  }
  const QRegion* r = afx::RegionOf(*region);
  if (r == nullptr) return RGN_ERROR;
  clipped_ = true;
  clip_ = r->translated(origin_.x, origin_.y);
  return r->rectCount() > 1 ? COMPLEXREGION : (r->isEmpty() ? NULLREGION : SIMPLEREGION);
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
  // An empty or reversed rectangle becomes an empty region, so from then on the clip lets nothing
  // through. Starting from EffectiveClip makes a first call work against the whole image.
  const QRegion add = r > l && b > t ? QRegion(l + origin_.x, t + origin_.y, r - l, b - t) : QRegion();
  clip_ = EffectiveClip() & add;
  clipped_ = true;
  return clip_.isEmpty() ? NULLREGION : (clip_.rectCount() > 1 ? COMPLEXREGION : SIMPLEREGION);
}

POINT CDC::SetViewportOrg(int x, int y) {
  POINT old = origin_;
  origin_ = POINT{x, y};
  return old;
}

// Takes image pixels: callers add the origin themselves. Points outside the image or the clip are
// dropped, so callers need not test them.
void CDC::PlotPixel(int x, int y, COLORREF colour) {
  QImage* t = Target();
  if (t == nullptr || x < 0 || y < 0 || x >= t->width() || y >= t->height()) return;
  if (clipped_ && !clip_.contains(QPoint(x, y))) return;
  t->setPixel(x, y, afx::QtColour(colour).rgb());
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
  // The requested colour is returned even when the point was clipped away.
  PlotPixel(x + origin_.x, y + origin_.y, colour);
  return colour;
}

COLORREF CDC::GetPixel(int x, int y) const {
  const QImage* t = Target();
  x += origin_.x;
  y += origin_.y;
  // Reading is bounded by the image only; the clip does not hide pixels from it.
  if (t == nullptr || x < 0 || y < 0 || x >= t->width() || y >= t->height()) return CLR_INVALID;
  return afx::ColourRef(t->pixel(x, y));
}

POINT CDC::MoveTo(int x, int y) {
  POINT old = position_;
  position_ = POINT{x, y};
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  GdiObject* pen = afx_gdi::Find(pen_);
  const POINT from = position_;
  // The position moves even if the pen draws nothing, so that a following LineTo starts at the
  // right point.
  position_ = POINT{x, y};
  if (pen == nullptr || pen->style == PS_NULL) return TRUE;
  // Bresenham from the start to the end point, the end point left out.
  int x0 = from.x + origin_.x, y0 = from.y + origin_.y;
  const int x1 = x + origin_.x, y1 = y + origin_.y;
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // From (0, 0) to (3, 1), dx is 3, dy is -1 and err starts at 2. The loop plots (0, 0), (1, 0)
  // and (2, 1) and stops on reaching (3, 1). A line of no length plots nothing.
  int err = dx + dy;
  const int half = (pen->width - 1) / 2;
  while (!(x0 == x1 && y0 == y1)) {
    if (pen->width <= 1) {
      PlotPixel(x0, y0, pen->colour);
    } else {
      // Stamps a square around each point: a width of 3 covers -1 to 1, and a width of 2 covers 0
      // and 1.
      for (int oy = -half; oy < pen->width - half; ++oy)
        for (int ox = -half; ox < pen->width - half; ++ox) PlotPixel(x0 + ox, y0 + oy, pen->colour);
    }
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count) {
  if (points == nullptr || count < 2) return FALSE;
  const POINT saved = position_;
  MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) LineTo(points[i].x, points[i].y);
  // LineTo moved the position on the way, but a polyline leaves it where it was. The last point
  // stays unplotted, since each LineTo omits its end.
  position_ = saved;
  return TRUE;
}

// A null handle or an object that is not a brush counts as hollow, so the fill methods draw
// nothing for it.
COLORREF CDC::BrushColour(HBRUSH brush, bool* hollow) const {
  GdiObject* b = afx_gdi::Find(brush);
  *hollow = b == nullptr || b->kind != Kind::kBrush || b->hollow;
  return b != nullptr ? b->colour : 0;
}

void CDC::FillRect(const RECT* rect, HBRUSH brush) {
  bool hollow = false;
  const COLORREF c = BrushColour(brush, &hollow);
  if (hollow || rect == nullptr || Target() == nullptr || IsRectEmpty(rect)) return;
  Paint p(this);
  p.painter.fillRect(QRect(rect->left + origin_.x, rect->top + origin_.y, rect->right - rect->left,
                           rect->bottom - rect->top),
                     afx::QtColour(c));
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
  FillRect(rect, brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
  // The background colour changes even when nothing is filled. Methods here that use this as a
  // helper therefore save bkColour_ and put it back.
  SetBkColor(colour);
  if (rect == nullptr || Target() == nullptr || IsRectEmpty(rect)) return;
  Paint p(this);
  p.painter.fillRect(QRect(rect->left + origin_.x, rect->top + origin_.y, rect->right - rect->left,
                           rect->bottom - rect->top),
                     afx::QtColour(colour));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, colour);
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  GdiObject* pen = afx_gdi::Find(pen_);
  const bool noPen = pen == nullptr || pen->style == PS_NULL;
  bool hollow = false;
  const COLORREF fill = BrushColour(brush_, &hollow);
  if (noPen) {
    // Without a pen the filled area is one pixel smaller at right and bottom.
    const RECT inner{l, t, r - 1, b - 1};
    if (!hollow) FillRect(&inner, brush_);
    return TRUE;
  }
  const int w = pen->width;
  if (!hollow) {
    // The fill stays inside the border. For (0, 0, 10, 6) and a pen of 2 it covers (2, 2, 8, 4),
    // and the loop below draws two rings around it.
    const RECT inner{l + w, t + w, r - w, b - w};
    if (!IsRectEmpty(&inner)) FillRect(&inner, brush_);
  }
  (void)fill;
  const POINT saved = position_;
  // One ring for each pixel of pen width, from the outside inwards, stopping early when the
  // rectangle is used up. R and B are one less than the edges because the right and bottom sides
  // are excluded.
  for (int i = 0; i < w && l + i < r - i && t + i < b - i; ++i) {
    const int L = l + i, T = t + i, R = r - 1 - i, B = b - 1 - i;
    for (int x = L; x <= R; ++x) {
      PlotPixel(x + origin_.x, T + origin_.y, pen->colour);
      PlotPixel(x + origin_.x, B + origin_.y, pen->colour);
    }
    for (int y = T; y <= B; ++y) {
      PlotPixel(L + origin_.x, y + origin_.y, pen->colour);
      PlotPixel(R + origin_.x, y + origin_.y, pen->colour);
    }
  }
  position_ = saved;
  return TRUE;
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
  if (rect == nullptr || IsRectEmpty(rect)) return;
  const RECT top{rect->left, rect->top, rect->right, rect->top + 1};
  const RECT bottom{rect->left, rect->bottom - 1, rect->right, rect->bottom};
  const RECT left{rect->left, rect->top, rect->left + 1, rect->bottom};
  const RECT right{rect->right - 1, rect->top, rect->right, rect->bottom};
  FillRect(&top, brush);
  FillRect(&bottom, brush);
  FillRect(&left, brush);
  FillRect(&right, brush);
}

BOOL CDC::FillRgn(const CRgn* region, CBrush* brush) {
  const QRegion* r = region != nullptr ? afx::RegionOf(*region) : nullptr;
  bool hollow = false;
  const COLORREF c = BrushColour(brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr, &hollow);
  if (r == nullptr || hollow || Target() == nullptr) return FALSE;
  Paint p(this);
  for (const QRect& rect : r->translated(origin_.x, origin_.y)) p.painter.fillRect(rect, afx::QtColour(c));
  return TRUE;
}

BOOL CDC::FrameRgn(const CRgn* region, CBrush* brush, int width, int height) {
  const QRegion* r = region != nullptr ? afx::RegionOf(*region) : nullptr;
  bool hollow = false;
  const COLORREF c = BrushColour(brush != nullptr ? static_cast<HBRUSH>(*brush) : nullptr, &hollow);
  if (r == nullptr || hollow || Target() == nullptr) return FALSE;
  // The frame: the region's pixels that lie within width (height) of a
  // pixel outside it.
  QRegion eroded = *r;
  // A pixel survives only if the region also holds its neighbours at every distance up to width on
  // both sides. A 10 by 10 square with width and height 1 keeps 8 by 8, which leaves a frame of 36
  // pixels.
  for (int d = 1; d <= width; ++d) eroded &= r->translated(d, 0) & r->translated(-d, 0);
  for (int d = 1; d <= height; ++d) eroded &= r->translated(0, d) & r->translated(0, -d);
  const QRegion frame = (*r - eroded).translated(origin_.x, origin_.y);
  Paint p(this);
  for (const QRect& rect : frame) p.painter.fillRect(rect, afx::QtColour(c));
  return TRUE;
}

namespace {

// The ternary raster operation's result for pattern, source and
// destination bits (each a 24-bit colour).
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  // Bit i of the code is the result where the pattern, source and destination bits spell i as 4, 2
  // and 1. The code 0xCC of SRCCOPY has bits 2, 3, 6 and 7 set, those with the source bit on, so
  // the result equals the source.
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    const uint32_t pp = (i & 4) ? p : ~p;
    const uint32_t ss = (i & 2) ? s : ~s;
    const uint32_t dd = (i & 1) ? d : ~d;
    r |= pp & ss & dd;
  }
  // The complements above also set the top byte, which is not part of the colour.
  return r & 0xFFFFFF;
}

uint32_t Rgb24(QRgb p) { return static_cast<uint32_t>(p) & 0xFFFFFF; }

}  // namespace

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
  // With no source, Blit returns FALSE for an operation whose result depends on one.
  return BitBlt(x, y, width, height, nullptr, 0, 0, rop);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop) {
  // The operation's code sits in bits 16 to 23. It serves as both foreground and background code
  // because there is no mask to choose between them.
  const uint8_t code = static_cast<uint8_t>((rop >> 16) & 0xFF);
  return Blit(x, y, width, height, source, xSource, ySource, code, code, nullptr, 0, 0);
}

BOOL CDC::MaskBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, HBITMAP mask,
                  int xMask, int yMask, DWORD rop4) {
  // The foreground operation in bits 16-23 where the mask is 1, the
  // background operation in bits 24-31 where it is 0; without a mask the
  // foreground operation everywhere.
  const uint8_t fore = static_cast<uint8_t>((rop4 >> 16) & 0xFF);
  const uint8_t back = static_cast<uint8_t>((rop4 >> 24) & 0xFF);
  if (mask == nullptr) return Blit(x, y, width, height, source, xSource, ySource, fore, fore, nullptr, 0, 0);
  const GdiObject* m = afx_gdi::Find(mask);
  if (m == nullptr || m->kind != afx_gdi::Kind::kBitmap || !m->mono) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Blit(x, y, width, height, source, xSource, ySource, fore, back, &m->image, xMask, yMask);
}

BOOL CDC::Blit(int x, int y, int width, int height, CDC* source, int xSource, int ySource, uint8_t foreCode,
               uint8_t backCode, const QImage* mask, int xMask, int yMask) {
  QImage* dest = Target();
  if (dest == nullptr) return FALSE;
  // A negative extent runs back from the given corner: x 10 with width -4 becomes x 6 with width
  // 4. Source and mask move by the same amount, so pixels keep their partners and nothing is
  // mirrored.
  if (width < 0) {
    x += width;
    xSource += width;
    xMask += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    ySource += height;
    yMask += height;
    height = -height;
  }
  // The mask covers the whole rectangle, or nothing is drawn.
  if (mask != nullptr && (xMask < 0 || yMask < 0 || xMask + width > mask->width() || yMask + height > mask->height())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Compares the results for source bit 1 with those for source bit 0; if they match, the source
  // does not matter. For 0xF0 (PATCOPY) both sides are 0x30, while for 0xCC (SRCCOPY) they are
  // 0x33 and 0.
  auto usesSourceOf = [](uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); };
  const bool usesSource = usesSourceOf(foreCode) || usesSourceOf(backCode);
  const QImage* src = source != nullptr ? source->Target() : nullptr;
  if (usesSource && src == nullptr) return FALSE;
  GdiObject* destBitmap = memory_ ? afx_gdi::Find(bitmap_) : nullptr;
  const bool destMono = destBitmap != nullptr && destBitmap->mono;
  GdiObject* srcBitmap = (source != nullptr && source->memory_) ? afx_gdi::Find(source->bitmap_) : nullptr;
  const bool srcMono = srcBitmap != nullptr && srcBitmap->mono;
  bool hollow = false;
  uint32_t pattern = BrushColour(brush_, &hollow);
  // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the ends are swapped
  // to match the pixels used below.
  pattern = RGB(GetBValue(pattern), GetGValue(pattern), GetRValue(pattern));  // as 0xRRGGBB
  const QRegion clip = EffectiveClip();
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const int dx = x + i + origin_.x, dy = y + j + origin_.y;
      if (dx < 0 || dy < 0 || dx >= dest->width() || dy >= dest->height()) continue;
      if (clipped_ && !clip.contains(QPoint(dx, dy))) continue;
      uint32_t s = 0;
      if (usesSource) {
        const int sx = xSource + i + source->origin_.x, sy = ySource + j + source->origin_.y;
        // Where the source has no pixel the destination keeps its own.
        if (sx < 0 || sy < 0 || sx >= src->width() || sy >= src->height()) continue;
        s = Rgb24(src->pixel(sx, sy));
        if (srcMono && !destMono) {
          // Monochrome to colour: white bits take the background colour,
          // black bits the text colour of the destination.
          const COLORREF c = s == 0xFFFFFF ? bkColour_ : textColour_;
          s = Rgb24(afx::QtColour(c).rgb());
        } else if (destMono && !srcMono) {
          // Colour to monochrome: the source's background colour is white.
          const uint32_t bk = Rgb24(afx::QtColour(source->bkColour_).rgb());
          s = s == bk ? 0xFFFFFF : 0;
        }
      }
      const uint32_t d = Rgb24(dest->pixel(dx, dy));
      const bool maskSet = mask == nullptr || Rgb24(mask->pixel(xMask + i, yMask + j)) == 0xFFFFFF;
      uint32_t r = Rop3(maskSet ? foreCode : backCode, pattern, s, d);
      // A monochrome bitmap holds black and white only: a result other than full white becomes
      // black.
      if (destMono) r = r == 0xFFFFFF ? 0xFFFFFF : 0;
      dest->setPixel(dx, dy, 0xFF000000u | r);
    }
  }
  return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, int wSource,
                     int hSource, DWORD rop) {
  // Equal sizes need no scaling and no temporary bitmap.
  if (width == wSource && height == hSource) return BitBlt(x, y, width, height, source, xSource, ySource, rop);
  const QImage* src = source != nullptr ? source->Target() : nullptr;
  if (src == nullptr || width <= 0 || height <= 0 || wSource <= 0 || hSource <= 0) return FALSE;
  // The source part is scaled into a temporary 32-bit bitmap, and BitBlt then applies the
  // operation. The source's origin is used up in the copy, so the blit reads from (0, 0).
  CDC scaled;
  scaled.CreateCompatibleDC(this);
  CBitmap bitmap;
  bitmap.CreateBitmap(width, height, 1, 32, nullptr);
  *afx::GdiBitmapImage(bitmap) =
      src->copy(xSource + source->origin_.x, ySource + source->origin_.y, wSource, hSource)
          .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
          .convertToFormat(QImage::Format_RGB32);
  HGDIOBJ old = scaled.SelectObject(bitmap.m_hObject);
  const BOOL ok = BitBlt(x, y, width, height, &scaled, 0, 0, rop);
  // bitmap is declared after scaled and so is destroyed first; selecting the old one back keeps
  // scaled from holding a deleted handle.
  scaled.SelectObject(old);
  return ok;
}

BOOL CDC::DrawEdge(RECT* rect, UINT edge, UINT flags) {
  if (rect == nullptr) return FALSE;
  RECT r = *rect;
  // Outer ring, then inner ring: top and left lines stop one short of the
  // far corner, bottom and right lines run the whole side.
  auto ring = [&](UINT bdrRaised, UINT bdrSunken, int raisedTl, int raisedBr, int sunkenTl, int sunkenBr) {
    // A ring whose bits are missing from edge is left out and takes no space, so the next one
    // moves outwards.
    if (!(edge & (bdrRaised | bdrSunken))) return;
    const bool raised = (edge & bdrRaised) != 0;
    const COLORREF tl = GetSysColor(raised ? raisedTl : sunkenTl);
    const COLORREF br = GetSysColor(raised ? raisedBr : sunkenBr);
    if (IsRectEmpty(&r)) return;
    // The line gives up its last pixel only if a right side is drawn to fill that corner.
    if (flags & BF_TOP) FillSolidRect(r.left, r.top, r.right - r.left - ((flags & BF_RIGHT) ? 1 : 0), 1, tl);
    if (flags & BF_LEFT) FillSolidRect(r.left, r.top, 1, r.bottom - r.top - ((flags & BF_BOTTOM) ? 1 : 0), tl);
    if (flags & BF_BOTTOM) FillSolidRect(r.left, r.bottom - 1, r.right - r.left, 1, br);
    if (flags & BF_RIGHT) FillSolidRect(r.right - 1, r.top, 1, r.bottom - r.top, br);
    // Only sides that were drawn shrink the rectangle. With EDGE_RAISED and BF_RECT, a range of 0
    // to 20 is 2 to 18 after both rings, which is what BF_MIDDLE fills and BF_ADJUST hands back.
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  };
  const COLORREF savedBk = bkColour_;
  ring(BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  ring(BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  if (flags & BF_MIDDLE) FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
  bkColour_ = savedBk;
  if (flags & BF_ADJUST) *rect = r;
  return TRUE;
}

BOOL CDC::DrawFrameControl(RECT* rect, UINT type, UINT state) {
  if (rect == nullptr || IsRectEmpty(rect)) return FALSE;
  const COLORREF savedBk = bkColour_;
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  const COLORREF ink = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  CPen pen(PS_SOLID, 1, ink);
  // The pen is a local object, so each way out below has to select the old one back before it is
  // destroyed.
  HGDIOBJ oldPen = SelectObject(pen.m_hObject);
  const POINT savedPos = position_;
  if (type == DFC_BUTTON && (state & DFCS_BUTTONPUSH)) {
    RECT r = *rect;
    DrawEdge(&r, (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
  } else if (type == DFC_BUTTON) {
    // The box: a square of the shorter side, centred in the rectangle.
    const int s = std::min(w, h);
    // In a rectangle 20 wide and 14 high the side is 14 and the box starts 3 pixels in from the
    // left.
    RECT box{rect->left + (w - s) / 2, rect->top + (h - s) / 2, 0, 0};
    box.right = box.left + s;
    box.bottom = box.top + s;
    const COLORREF inside = GetSysColor((state & (DFCS_INACTIVE | DFCS_PUSHED)) ? COLOR_BTNFACE : COLOR_WINDOW);
    const bool checked = (state & DFCS_CHECKED) != 0;
    if (state & DFCS_BUTTONRADIO) {
      Paint p(this);
      // An outline drawn with a one-pixel pen covers one pixel more than its rectangle, so s - 1
      // makes the circle fill the box exactly.
      const QRect q(box.left + origin_.x, box.top + origin_.y, s - 1, s - 1);
      p.painter.setPen(afx::QtColour(GetSysColor(COLOR_BTNSHADOW)));
      p.painter.setBrush(afx::QtColour(inside));
      p.painter.drawEllipse(q);
      if (checked) {
        // The dot is a third of the box but at least 2 pixels: a box of 13 gets a dot of 4, set in
        // by 4.
        const int d = std::max(2, s / 3);
        p.painter.setPen(Qt::NoPen);
        p.painter.setBrush(afx::QtColour(ink));
        p.painter.drawEllipse(QRect(q.left() + (s - d) / 2, q.top() + (s - d) / 2, d, d));
      }
    } else {
      RECT r = box;
      if (state & DFCS_FLAT) {
        CBrush frame(GetSysColor(COLOR_BTNSHADOW));
        FrameRect(&r, &frame);
        InflateRect(&r, -1, -1);
      } else {
        DrawEdge(&r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      }
      FillSolidRect(&r, inside);
      if (checked) {
        // A check mark three pixels thick, scaled to the inside.
        const int iw = r.right - r.left;
        const int x0 = r.left + iw / 7 + 1, ymid = r.top + iw / 2 - 1;
        const int x1 = r.left + iw / 2 - 1, y1 = r.top + iw - iw / 4 - 1;
        const int x2 = r.right - iw / 7 - 1, y2 = r.top + iw / 7;
        for (int k = 0; k < 3; ++k) {
          MoveTo(x0, ymid + k);
          LineTo(x1, y1 + k);
          // LineTo leaves out its end point, so the target lies one step beyond the tip at (x2, y2
          // + k).
          LineTo(x2 + 1, y2 + k - 1);
        }
      }
    }
  } else if (type == DFC_CAPTION) {
    RECT r = *rect;
    if (state & DFCS_FLAT) {
      FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
      // A flat button has an edge only while hot or pressed, and pressed takes precedence.
      if (state & (DFCS_HOT | DFCS_PUSHED)) {
        DrawEdge(&r, (state & DFCS_PUSHED) ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      }
    } else {
      DrawEdge(&r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
    // The close glyph: two diagonals two pixels thick.
    const int s = std::min(w, h);
    // A button of 16 has an inset of 4, which leaves a glyph of 8 by 8.
    const int inset = std::max(2, s / 4);
    const int l = rect->left + (w - s) / 2 + inset, t = rect->top + (h - s) / 2 + inset;
    const int n = s - 2 * inset;
    if (n > 0) {
      for (int k = 0; k < 2; ++k) {
        MoveTo(l + k, t);
        LineTo(l + k + n, t + n);
        // Starts at the column where the first diagonal plots its last pixel and aims one column
        // beyond the far side, so both strokes span the same n columns.
        MoveTo(l + k + n - 1, t);
        LineTo(l + k - 1, t + n);
      }
    }
  } else {
    // Nothing has been drawn yet, so the colour and position are unchanged and only the pen has to
    // go back.
    SelectObject(oldPen);
    return FALSE;
  }
  position_ = savedPos;
  SelectObject(oldPen);
  bkColour_ = savedBk;
  return TRUE;
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
  const int w = rect->right - rect->left, h = rect->bottom - rect->top;
  const COLORREF saved = bkColour_;
  // The top and left lines stop one pixel short, leaving the top right and bottom left corners to
  // the second colour.
  FillSolidRect(rect->left, rect->top, w - 1, 1, topLeft);
  FillSolidRect(rect->left, rect->top, 1, h - 1, topLeft);
  FillSolidRect(rect->left + w - 1, rect->top, 1, h, bottomRight);
  FillSolidRect(rect->left, rect->top + h - 1, w, 1, bottomRight);
  bkColour_ = saved;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) { return DrawIconEx(x, y, icon, 0, 0, DI_NORMAL); }

BOOL CDC::DrawIconEx(int x, int y, HICON icon, int cx, int cy, UINT) {
  const QImage image = afx::IconImage(icon);
  if (image.isNull() || Target() == nullptr) return FALSE;
  // A size of zero or less means the icon's own. The flags argument has no effect.
  if (cx <= 0) cx = image.width();
  if (cy <= 0) cy = image.height();
  Paint p(this);
  p.painter.drawImage(QRect(x + origin_.x, y + origin_.y, cx, cy), image);
  return TRUE;
}

int CDC::GetDeviceCaps(int index) const {
  switch (index) {
    case BITSPIXEL: return afx_gdi::ScreenBitsPerPixel();
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    default: return 0;
  }
}

// Window device contexts.

CClientDC::CClientDC(CWnd* window) { AttachWindowSurface(window); }
CClientDC::~CClientDC() {
  // Drawing went into the surface only; update() asks Qt to repaint the widget. The window is
  // reached through window_, so it must outlive this context.
  if (CWnd* w = window_; w != nullptr && w->GetWidget() != nullptr) w->GetWidget()->update();
}
CWindowDC::CWindowDC(CWnd* window) { AttachWindowSurface(window); }
CWindowDC::~CWindowDC() {
  if (CWnd* w = window_; w != nullptr && w->GetWidget() != nullptr) w->GetWidget()->update();
}

// HDC forms.

HDC GetDC(HWND window) {
  CWnd* w = CWnd::FromHandle(window);
  if (w == nullptr) return nullptr;
  // The context is allocated here and belongs to the caller, who ends it with ReleaseDC.
  return (new CClientDC(w))->m_hDC;
}
int ReleaseDC(HWND, HDC dc) {
  CDC* cdc = CDC::FromHandle(dc);
  if (cdc == nullptr) return 0;
  delete cdc;
  return 1;
}
HDC CreateCompatibleDC(HDC dc) {
  auto* cdc = new CDC;
  // The result is a new object to be freed with DeleteDC. A null dc is fine, as the method does
  // not use its argument.
  cdc->CreateCompatibleDC(CDC::FromHandle(dc));
  return cdc->m_hDC;
}
BOOL DeleteDC(HDC dc) {
  CDC* cdc = CDC::FromHandle(dc);
  if (cdc == nullptr) return FALSE;
  // Deletes the whole CDC, not just its bitmap, so the handle must not be used again.
  delete cdc;
  return TRUE;
}
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return CDC::FromHandle(dc)->SelectObject(object); }
int GetDeviceCaps(HDC dc, int index) {
  // The answers depend on the screen and not on a surface, so a temporary context can stand in
  // when there is none.
  return dc != nullptr ? CDC::FromHandle(dc)->GetDeviceCaps(index) : CDC().GetDeviceCaps(index);
}
COLORREF SetTextColor(HDC dc, COLORREF c) { return CDC::FromHandle(dc)->SetTextColor(c); }
COLORREF SetBkColor(HDC dc, COLORREF c) { return CDC::FromHandle(dc)->SetBkColor(c); }
int SetBkMode(HDC dc, int mode) { return CDC::FromHandle(dc)->SetBkMode(mode); }
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  CDC::FromHandle(dc)->FillRect(rect, brush);
  return 1;
}
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  return CDC::FromHandle(dc)->DrawText(text, count, rect, format);
}
BOOL BitBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int xs, int ys, DWORD rop) {
  // A null source is passed on as a null CDC, which suits operations that use only the pattern or
  // destination.
  return CDC::FromHandle(dest)->BitBlt(x, y, cx, cy, CDC::FromHandle(source), xs, ys, rop);
}
BOOL MaskBlt(HDC dest, int x, int y, int cx, int cy, HDC source, int xs, int ys, HBITMAP mask, int xm, int ym,
             DWORD rop4) {
  CDC* d = CDC::FromHandle(dest);
  return d != nullptr ? d->MaskBlt(x, y, cx, cy, CDC::FromHandle(source), xs, ys, mask, xm, ym, rop4) : FALSE;
}
BOOL PatBlt(HDC dc, int x, int y, int cx, int cy, DWORD rop) { return CDC::FromHandle(dc)->PatBlt(x, y, cx, cy, rop); }
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags) { return CDC::FromHandle(dc)->DrawEdge(rect, edge, flags); }
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state) {
  return CDC::FromHandle(dc)->DrawFrameControl(rect, type, state);
}
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  // The frame index and the brush are ignored: one image is drawn directly onto the target.
  return CDC::FromHandle(dc)->DrawIconEx(x, y, icon, cx, cy, flags);
}
int GetClipBox(HDC dc, RECT* rect) { return CDC::FromHandle(dc)->GetClipBox(rect); }
