// Colours, system colours and metrics, pens, brushes, bitmaps, regions and
// rectangles of the drawing layer; see gdi.h.
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/drawing/gdi_internal.h"
#include "platform/afx/resources/resources.h"

namespace {

// The classic Windows scheme.
std::array<COLORREF, kSystemColorCount> g_colours = {
    RGB(212, 208, 200),  // 0 scroll bar
    RGB(58, 110, 165),   // 1 desktop
    RGB(10, 36, 106),    // 2 active caption
    RGB(128, 128, 128),  // 3 inactive caption
    RGB(212, 208, 200),  // 4 menu
    RGB(255, 255, 255),  // 5 window
    RGB(0, 0, 0),        // 6 window frame
    RGB(0, 0, 0),        // 7 menu text
    RGB(0, 0, 0),        // 8 window text
    RGB(255, 255, 255),  // 9 caption text
    RGB(212, 208, 200),  // 10 active border
    RGB(212, 208, 200),  // 11 inactive border
    RGB(128, 128, 128),  // 12 application workspace
    RGB(10, 36, 106),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(212, 208, 200),  // 15 button face
    RGB(128, 128, 128),  // 16 button shadow
    RGB(128, 128, 128),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(212, 208, 200),  // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(64, 64, 64),     // 21 3D dark shadow
    RGB(212, 208, 200),  // 22 3D light
    RGB(0, 0, 0),        // 23 info text
    RGB(255, 255, 225),  // 24 info background
    RGB(181, 181, 181),  // 25
    RGB(0, 0, 128),      // 26 hot light
    RGB(166, 202, 240),  // 27 gradient active caption
    RGB(192, 192, 192),  // 28 gradient inactive caption
    RGB(49, 106, 197),   // 29 menu highlight
    RGB(236, 233, 216),  // 30 menu bar
};
// Read back through ScreenBitsPerPixel(). Bitmaps made in this file are stored with 32 bits per
// pixel whatever this holds.
int g_bitsPerPixel = 32;

}  // namespace

namespace afx_gdi {

// Allocated on first use and never freed, so wrappers with static lifetime can still delete their
// handles while the process shuts down.
ObjectTable& objects() {
  static ObjectTable* t = new ObjectTable;
  return *t;
}

// Takes ownership and hands back the object's own address as the handle. That is why Stock() can
// cast the result straight to GdiObject*.
HGDIOBJ Add(std::unique_ptr<GdiObject> object) {
  ObjectTable& t = objects();
  std::lock_guard lock(t.mutex);
  // The address must be read before the move on the next line, which leaves the unique_ptr empty.
  HGDIOBJ handle = object.get();
  t.objects[handle] = std::move(object);
  return handle;
}

// The handle is looked up as a key and not dereferenced, so null or an already deleted handle
// gives nullptr. The lock covers the lookup alone: the returned pointer stays valid until the
// handle is deleted, and callers must not let that happen while they use it.
GdiObject* Find(HGDIOBJ handle) {
  ObjectTable& t = objects();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second.get();
}

// Builds the whole set on the first call and returns entries from the fixed array afterwards.
// Slots that the initialiser doesn't assign stay null, so such an index gives nullptr just as one
// outside 0 to 17 does.
GdiObject* Stock(int index) {
  static GdiObject* stock[18] = {};
  static std::once_flag once;
  // call_once lets several threads ask for their first stock object together. Add() takes the
  // table's mutex inside it, so Stock() must not be called with that mutex held.
  std::call_once(once, [] {
    auto brush = [](COLORREF c, bool hollow) {
      auto o = std::make_unique<GdiObject>();
      o->kind = Kind::kBrush;
      o->colour = c;
      o->hollow = hollow;
      // The stock flag makes DeleteGdiObject() report success but keep the object, so the pointers
      // in the array never dangle.
      o->stock = true;
      return o;
    };
    auto pen = [](COLORREF c, int style) {
      auto o = std::make_unique<GdiObject>();
      o->kind = Kind::kPen;
      o->colour = c;
      o->style = style;
      o->width = 1;
      o->stock = true;
      return o;
    };
    stock[WHITE_BRUSH] = static_cast<GdiObject*>(Add(brush(0xFFFFFF, false)));
    stock[LTGRAY_BRUSH] = static_cast<GdiObject*>(Add(brush(0xC0C0C0, false)));
    stock[GRAY_BRUSH] = static_cast<GdiObject*>(Add(brush(0x808080, false)));
    stock[3] = static_cast<GdiObject*>(Add(brush(0x404040, false)));
    stock[BLACK_BRUSH] = static_cast<GdiObject*>(Add(brush(0x000000, false)));
    stock[NULL_BRUSH] = static_cast<GdiObject*>(Add(brush(0, true)));
    stock[WHITE_PEN] = static_cast<GdiObject*>(Add(pen(0xFFFFFF, PS_SOLID)));
    stock[BLACK_PEN] = static_cast<GdiObject*>(Add(pen(0x000000, PS_SOLID)));
    stock[NULL_PEN] = static_cast<GdiObject*>(Add(pen(0, PS_NULL)));
  });
  return index >= 0 && index < 18 ? stock[index] : nullptr;
}

}  // namespace afx_gdi

using afx_gdi::GdiObject;
using afx_gdi::Kind;

// Computes a * b / c with rounding, and returns -1 for a zero divisor or a result outside 32 bits.
// A caller can't tell that from a genuine -1. For example, MulDiv(7, 1, 2) has quotient 3 and
// remainder 1; since 2 * 1 >= 2 it gives 4, and MulDiv(-7, 1, 2) gives -4.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // Widened before multiplying: the product of two 32-bit values fits in 64 bits but may not fit
  // in an int.
  const long long product = static_cast<long long>(a) * b;
  long long q = product / c;
  const long long r = product % c;
  // Round half away from zero.
  if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c))) q += ((product < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

// An index out of range gives 0, which is also the value of black.
DWORD GetSysColor(int index) {
  return index >= 0 && index < kSystemColorCount ? g_colours[static_cast<size_t>(index)] : 0;
}

// The cache is keyed by colour value, not by index: indices 0 and 4 share a brush as long as both
// are RGB(212, 208, 200). After SetSystemColor() the next call finds or makes a brush for the new
// value, while handles given out earlier keep the old colour.
HBRUSH GetSysColorBrush(int index) {
  // One brush per colour and value, kept for the process (system brushes are
  // never deleted by their users).
  static std::mutex mutex;
  static std::unordered_map<COLORREF, HBRUSH> brushes;
  const COLORREF c = GetSysColor(index);
  std::lock_guard lock(mutex);
  // operator[] inserts a null handle for a colour not seen before; the reference lets the new
  // brush be stored without a second lookup.
  HBRUSH& b = brushes[c];
  if (b == nullptr) {
    auto o = std::make_unique<GdiObject>();
    o->kind = Kind::kBrush;
    o->colour = c;
    // Marked as stock so that a CBrush attached to it, or a direct delete, can't destroy a brush
    // that other callers share.
    o->stock = true;
    b = static_cast<HBRUSH>(afx_gdi::Add(std::move(o)));
  }
  return b;
}

namespace afx {

// Ignores an index out of range. It changes the table without a lock and repaints nothing.
void SetSystemColor(int index, COLORREF colour) {
  if (index >= 0 && index < kSystemColorCount) g_colours[static_cast<size_t>(index)] = colour;
}

void SetScreenBitsPerPixel(int bits) { g_bitsPerPixel = bits; }

// COLORREF keeps red in its lowest byte while QRgb keeps blue there, so the two can't be compared
// or assigned directly; this and ColourRef() convert between them.
QColor QtColour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// Drops the alpha channel, so pixels that differ in alpha alone compare equal after conversion.
COLORREF ColourRef(QRgb p) {
  return RGB(static_cast<BYTE>(qRed(p)), static_cast<BYTE>(qGreen(p)), static_cast<BYTE>(qBlue(p)));
}

// Returns the stored image itself, so writing through the pointer changes the bitmap. The pointer
// ends with the handle. Handles of another kind, or not in the table, give nullptr;
// CImageList::Add() uses that to try the handle as a resource bitmap.
QImage* GdiBitmapImage(HBITMAP bitmap) {
  GdiObject* o = afx_gdi::Find(bitmap);
  return o != nullptr && o->kind == Kind::kBitmap ? &o->image : nullptr;
}

// Points into the object table, so the result follows later changes to the region and must not be
// used after the handle is deleted.
const QRegion* RegionOf(HRGN region) {
  GdiObject* o = afx_gdi::Find(region);
  return o != nullptr && o->kind == Kind::kRegion ? &o->region : nullptr;
}

bool DeleteGdiObject(HGDIOBJ object) {
  // Declared before the lock so that it is destroyed after it: the image or region is freed once
  // the mutex has been released.
  std::unique_ptr<GdiObject> gone;
  afx_gdi::ObjectTable& t = afx_gdi::objects();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(object);
  // Unknown handles, including null and ones already deleted, report failure.
  if (it == t.objects.end()) return false;
  if (it->second->stock) return true;  // stock objects stay
  gone = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace afx

int afx_gdi::ScreenBitsPerPixel() { return g_bitsPerPixel; }

int GetSystemMetrics(int index) {
  // Used when there is no application object or no primary screen, so the screen metrics are never
  // zero for lack of a display.
  QRect screen(0, 0, 800, 600);
  if (QGuiApplication::instance() != nullptr)
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
  switch (index) {
    case SM_CXSCREEN: return screen.width();
    case SM_CYSCREEN: return screen.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return 12;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    default: return 0;
  }
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  auto o = std::make_unique<GdiObject>();
  o->kind = Kind::kPen;
  o->style = style;
  // Widths below 1 become 1, so a pen of width 0 draws one pixel wide.
  o->width = width < 1 ? 1 : width;
  o->colour = colour;
  return static_cast<HPEN>(afx_gdi::Add(std::move(o)));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto o = std::make_unique<GdiObject>();
  o->kind = Kind::kBrush;
  o->colour = colour;
  return static_cast<HBRUSH>(afx_gdi::Add(std::move(o)));
}

// Pens and brushes come from Stock(); the GUI font is made separately because the object table has
// no kind for fonts.
HGDIOBJ GetStockObject(int object) {
  if (object == DEFAULT_GUI_FONT) {
    // Created on the first request and then shared by later ones.
    static HFONT font = [] {
      LOGFONTA lf{};
      // A negative height asks for the height of the characters themselves, without the internal
      // leading.
      lf.lfHeight = -11;
      lf.lfWeight = FW_NORMAL;
      lf.lfCharSet = DEFAULT_CHARSET;
      std::strcpy(lf.lfFaceName, "Tahoma");
      return CreateFontIndirectA(&lf);
    }();
    return font;
  }
  return afx_gdi::Stock(object);
}

namespace {

// Common constructor for the bitmap functions. Negative sizes and failed allocations give nullptr,
// while a zero width or height gives a 1 x 1 bitmap. Monochrome is just a flag on a 32-bit image:
// it sets the starting colour here, the depth GetBitmap() reports, and what
// CreateCompatibleBitmap() makes next.
HBITMAP NewBitmap(int width, int height, bool mono) {
  if (width < 0 || height < 0) return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = Kind::kBitmap;
  o->mono = mono;
  o->image = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  if (o->image.isNull()) return nullptr;
  o->image.fill(mono ? Qt::white : Qt::black);
  if (width == 0 || height == 0) o->image = QImage(1, 1, QImage::Format_RGB32);
  return static_cast<HBITMAP>(afx_gdi::Add(std::move(o)));
}

HRGN NewRegion(const QRegion& region) {
  auto o = std::make_unique<GdiObject>();
  o->kind = Kind::kRegion;
  o->region = region;
  return static_cast<HRGN>(afx_gdi::Add(std::move(o)));
}

// Classifies a region for the return values of the region functions. An L shape, for instance,
// needs two rectangles and is therefore complex.
int RegionType(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  // A memory DC still holding its 1 x 1 default bitmap makes monochrome
  // bitmaps, as on Windows.
  CDC* cdc = CDC::FromHandle(dc);
  // Stays false for a DC that isn't found or has no known bitmap, which gives a colour bitmap.
  bool mono = false;
  if (cdc != nullptr) {
    GdiObject* current = afx_gdi::Find(cdc->GetCurrentBitmap());
    mono = current != nullptr && current->mono;
  }
  return NewBitmap(width, height, mono);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  const bool mono = planes == 1 && bitsPerPixel == 1;
  HBITMAP b = NewBitmap(width, height, mono);
  if (b != nullptr && bits != nullptr && mono) {
    // Rows of 1-bit pixels padded to 16 bits, 1 = white.
    QImage* image = afx::GdiBitmapImage(b);
    const auto* bytes = static_cast<const uint8_t*>(bits);
    // Bytes per row, rounded up to a whole 16-bit word: width 16 gives 2, width 17 gives (32 / 16)
    // * 2 = 4.
    const int stride = ((width + 15) / 16) * 2;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit of its byte. For x = 10 this reads byte 1 of the
        // row and shifts by 7 - 2 = 5.
        const bool set = (bytes[y * stride + x / 8] >> (7 - x % 8)) & 1;
        image->setPixel(x, y, set ? 0xFFFFFFFF : 0xFF000000);
      }
  }
  return b;
}

HBITMAP CreateMappedBitmap(HINSTANCE, UINT bitmapId, UINT, const COLORMAP* map, int mapSize) {
  const QImage source = afx::BitmapImage(afx::FindBitmap(bitmapId));
  if (source.isNull()) return nullptr;
  HBITMAP b = NewBitmap(source.width(), source.height(), false);
  QImage* image = afx::GdiBitmapImage(b);
  *image = source.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x) {
      const COLORREF c = afx::ColourRef(image->pixel(x, y));
      // The first matching entry wins. Stopping there also keeps a replaced colour from being
      // mapped again by a later entry, so a map can swap two colours.
      for (int i = 0; i < mapSize; ++i)
        if (c == map[i].from) {
          image->setPixel(x, y, afx::QtColour(map[i].to).rgb());
          break;
        }
    }
  return b;
}

// An empty or inverted rectangle still yields a valid handle, holding an empty region. Right and
// bottom are exclusive, so the width is r - l.
HRGN CreateRectRgn(int l, int t, int r, int b) {
  return NewRegion(r > l && b > t ? QRegion(l, t, r - l, b - t) : QRegion());
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  if (r <= l || b <= t) return NewRegion(QRegion());
  // Scan the shape row by row: each row spans what the rounded corners
  // leave of it (the ellipse of w x h in each corner).
  const double rx = std::min(w, r - l) / 2.0;
  // The corner ellipses are limited to the size of the rectangle, so the radii reach half its side
  // at most and opposite corners can't overlap.
  const double ry = std::min(h, b - t) / 2.0;
  QRegion region;
  for (int y = t; y < b; ++y) {
    double inset = 0;
    // Rows are measured at their centre, which makes the top and bottom corners come out
    // symmetrical.
    const double cy = y + 0.5;
    double dy = 0;
    // dy is the distance from the row's centre into the corner zone; it stays 0 for rows between
    // the corners, which then keep their full width.
    if (cy < t + ry) dy = t + ry - cy;
    if (cy > b - ry) dy = cy - (b - ry);
    if (dy > 0 && ry > 0) {
      // Ellipse equation solved for x. With a 10 x 10 rectangle at the origin and w = h = 4, row 0
      // has dy = 1.5 and f = 0.4375, so the inset is about 0.68, rounded to 1, and the row spans 1
      // to 9. Row 1 has dy = 0.5, its inset rounds to 0 and it spans 0 to 10.
      const double f = 1.0 - (dy * dy) / (ry * ry);
      inset = rx - rx * std::sqrt(f > 0 ? f : 0);
    }
    const int left = l + static_cast<int>(std::lround(inset));
    const int right = r - static_cast<int>(std::lround(inset));
    if (right > left) region += QRect(left, y, right - left, 1);
  }
  return NewRegion(region);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  // Fewer than three points enclose no area, so the handle returned holds an empty region.
  if (points == nullptr || count < 3) return NewRegion(QRegion());
  QPolygon polygon;
  for (int i = 0; i < count; ++i) polygon << QPoint(points[i].x, points[i].y);
  return NewRegion(QRegion(polygon, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

// Stores the result in an existing destination region; it doesn't create one. The destination may
// also be a source, since each result is computed in full before it is assigned. On RGN_ERROR the
// destination is unchanged.
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  GdiObject* d = afx_gdi::Find(destination);
  const QRegion* a = afx::RegionOf(source1);
  if (d == nullptr || d->kind != Kind::kRegion || a == nullptr) return RGN_ERROR;
  // Handled before source2 is looked up, because a copy ignores it and callers may pass null.
  if (mode == RGN_COPY) {
    d->region = *a;
    return RegionType(d->region);
  }
  const QRegion* b = afx::RegionOf(source2);
  if (b == nullptr) return RGN_ERROR;
  switch (mode) {
    case RGN_AND: d->region = *a & *b; break;
    case RGN_OR: d->region = *a | *b; break;
    case RGN_XOR: d->region = *a ^ *b; break;
    case RGN_DIFF: d->region = *a - *b; break;
    default: return RGN_ERROR;
  }
  return RegionType(d->region);
}

// Two handles that aren't regions are unequal, even when they are the same handle.
BOOL EqualRgn(HRGN a, HRGN b) {
  const QRegion* ra = afx::RegionOf(a);
  const QRegion* rb = afx::RegionOf(b);
  return ra != nullptr && rb != nullptr && *ra == *rb ? TRUE : FALSE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  GdiObject* o = afx_gdi::Find(region);
  if (o == nullptr || o->kind != Kind::kRegion) return RGN_ERROR;
  o->region.translate(dx, dy);
  return RegionType(o->region);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  const QRegion* r = afx::RegionOf(region);
  return r != nullptr && r->contains(QPoint(x, y)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, RECT* box) {
  const QRegion* r = afx::RegionOf(region);
  if (r == nullptr || box == nullptr) return RGN_ERROR;
  // QRect::right() and bottom() name the last pixel inside, whereas RECT ends one past it, so the
  // far edges are built from width and height.
  const QRect b = r->boundingRect();
  *box = r->isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  return RegionType(*r);
}

// Objects.

CGdiObject::~CGdiObject() { DeleteObject(); }

// Forgets the handle whatever the outcome, so a second call returns FALSE. For stock objects and
// system brushes it returns TRUE while the object itself stays.
BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  const bool deleted = afx::DeleteGdiObject(m_hObject);
  m_hObject = nullptr;
  return deleted ? TRUE : FALSE;
}

// Takes over the handle, which the destructor will then delete. It refuses null, so a failed
// create function shows up as FALSE in the wrappers below, and refuses when a handle is already
// held.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (m_hObject != nullptr || object == nullptr) return FALSE;
  m_hObject = object;
  return TRUE;
}

// Gives up ownership: the caller must delete the handle, as the destructor no longer will.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ o = m_hObject;
  m_hObject = nullptr;
  return o;
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc != nullptr ? dc->m_hDC : nullptr, width, height));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::LoadBitmap(UINT id) {
  const QImage source = afx::BitmapImage(afx::FindBitmap(id));
  if (source.isNull()) return FALSE;
  HBITMAP b = NewBitmap(source.width(), source.height(), false);
  *afx::GdiBitmapImage(b) = source.convertToFormat(QImage::Format_RGB32);
  return Attach(b);
}

// Returns the size of the structure on success and 0 on failure. The row size is four bytes per
// pixel, matching the 32-bit storage, and the bits pointer is null.
int CBitmap::GetBitmap(BITMAP* info) const {
  GdiObject* o = afx_gdi::Find(m_hObject);
  if (o == nullptr || o->kind != Kind::kBitmap || info == nullptr) return 0;
  *info = BITMAP{0, o->image.width(), o->image.height(), o->image.width() * 4, 1,
                 static_cast<WORD>(o->mono ? 1 : 32), nullptr};
  return static_cast<int>(sizeof(BITMAP));
}

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
}
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  return Attach(::CreatePolygonRgn(points, count, fillMode));
}
// This object must already hold a region, which receives the result. Null arguments become null
// handles, which is fine for b with RGN_COPY.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  return ::CombineRgn(*this, a != nullptr ? static_cast<HRGN>(*a) : nullptr,
                      b != nullptr ? static_cast<HRGN>(*b) : nullptr, mode);
}
BOOL CRgn::EqualRgn(const CRgn* other) const { return other != nullptr && ::EqualRgn(*this, *other); }
int CRgn::OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }

// Rectangles.

BOOL SetRect(RECT* r, int l, int t, int rr, int b) {
  if (r == nullptr) return FALSE;
  *r = RECT{l, t, rr, b};
  return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
// A null pointer counts as empty, as do inverted rectangles.
BOOL IsRectEmpty(const RECT* r) { return r == nullptr || r->right <= r->left || r->bottom <= r->top; }
// Left and top are inside, right and bottom are not: in {0, 0, 10, 10} the point (0, 0) is a hit
// and (10, 10) is not.
BOOL PtInRect(const RECT* r, POINT p) {
  return r != nullptr && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
// Moves each edge, so the width changes by 2 * dx. Negative values shrink, and may leave an
// inverted rectangle that IsRectEmpty() reports as empty.
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (r == nullptr) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (r == nullptr) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  // Built in a local so that out may be the same rectangle as a or b. {0, 0, 10, 10} and {5, 5,
  // 20, 20} give {5, 5, 10, 10}; rectangles that merely touch give an empty result.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}
// An empty rectangle is left out instead of stretching the result to its corner: {0, 0, 0, 0} with
// {5, 5, 10, 10} gives {5, 5, 10, 10}.
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (IsRectEmpty(a)) {
    *out = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(out) ? FALSE : TRUE;
}
// Compares coordinates alone, so two empty rectangles at different places are unequal. Neither
// pointer may be null.
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
