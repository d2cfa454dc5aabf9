// Image lists over images with alpha; see image_list.h.
#include "platform/afx/drawing/image_list.h"

#include <QPainter>
#include <memory>
#include <mutex>
#include <set>

#include "platform/afx/drawing/gdi_internal.h"
#include "platform/afx/resources/resources.h"

// Stores lists of equally sized ARGB images and draws them onto device contexts. A list's handle
// is the address of its data, registered in a global set; functions taking a handle look it up
// there before touching the data. Adding turns mask-coloured pixels transparent, so drawing needs
// no separate mask. Draw calls end in ImageList_DrawIndirect(), which paints on the target image
// of the device context. The embedded wrapper lets FromHandle() return a CImageList, and doesn't
// own the list, so destroying the data can't delete it twice.
struct ImageListData {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  COLORREF background = CLR_NONE;
  std::vector<QImage> images;
  CImageList wrapper;
  ImageListData() { wrapper.owned_ = false; }
};

namespace {

// Guards the set of live lists, not their contents; a list must not be deleted or changed while
// another thread uses it.
std::mutex g_mutex;
// Never freed, so image lists destroyed during shutdown can still look themselves up.
std::set<ImageListData*>& lists() {
  static auto* s = new std::set<ImageListData*>;
  return *s;
}

// The pointer is compared with the registered ones before anyone dereferences it, so null and
// deleted handles give nullptr.
ImageListData* DataOf(HIMAGELIST list) {
  auto* d = reinterpret_cast<ImageListData*>(list);
  std::lock_guard lock(g_mutex);
  return lists().count(d) != 0 ? d : nullptr;
}

}  // namespace

CImageList::~CImageList() {
  if (owned_) DeleteImageList();
}

// Fails if a list is already held or the size isn't positive; Add() divides by cx and relies on
// that. The last two arguments are ignored, as the vector grows on demand.
BOOL CImageList::Create(int cx, int cy, UINT flags, int, int) {
  if (m_hImageList != nullptr || cx <= 0 || cy <= 0) return FALSE;
  auto* d = new ImageListData;
  d->cx = cx;
  d->cy = cy;
  d->flags = flags;
  d->wrapper.m_hImageList = reinterpret_cast<HIMAGELIST>(d);
  {
    std::lock_guard lock(g_mutex);
    lists().insert(d);
  }
  m_hImageList = reinterpret_cast<HIMAGELIST>(d);
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  ImageListData* d = DataOf(m_hImageList);
  m_hImageList = nullptr;
  if (d == nullptr) return FALSE;
  {
    std::lock_guard lock(g_mutex);
    // Unregistered before it is freed, so that DataOf() can't return a pointer to deleted data.
    lists().erase(d);
  }
  delete d;
  return TRUE;
}

// The wrapper lives inside the list's data, so the pointer is valid until the list is deleted.
CImageList* CImageList::FromHandle(HIMAGELIST list) {
  ImageListData* d = DataOf(list);
  return d != nullptr ? &d->wrapper : nullptr;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
  return bitmap != nullptr ? Add(static_cast<HBITMAP>(*bitmap), mask) : -1;
}

// Cuts the bitmap into cells from left to right and returns the index of the first, or -1. With
// 16-pixel cells, a width of 48 adds three images, 40 adds two and drops the last 8 columns, and
// 10 adds one whose remaining columns stay transparent.
int CImageList::Add(HBITMAP bitmap, COLORREF mask) {
  ImageListData* d = DataOf(m_hImageList);
  QImage* source = afx::GdiBitmapImage(bitmap);
  QImage resource;
  if (source == nullptr) {
    resource = afx::BitmapImage(bitmap);
    if (resource.isNull()) return -1;
    source = &resource;
  }
  if (d == nullptr) return -1;
  const int first = static_cast<int>(d->images.size());
  const int count = std::max(1, source->width() / d->cx);
  for (int n = 0; n < count; ++n) {
    QImage image(d->cx, d->cy, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < d->cy && y < source->height(); ++y)
      for (int x = 0; x < d->cx && n * d->cx + x < source->width(); ++x) {
        const QRgb p = source->pixel(n * d->cx + x, y);
        const bool masked = (d->flags & ILC_MASK) && afx::ColourRef(p) == mask;
        // Unmasked pixels are forced opaque, whatever alpha the source carried. The mask colour is
        // ignored unless the list was created with ILC_MASK.
        image.setPixel(x, y, masked ? 0u : (p | 0xFF000000u));
      }
    d->images.push_back(image);
  }
  return first;
}

int CImageList::Add(HICON icon) {
  ImageListData* d = DataOf(m_hImageList);
  const QImage source = afx::IconImage(icon);
  if (d == nullptr || source.isNull()) return -1;
  // Scaled to the cell without keeping proportions; unlike bitmaps, icons keep their own alpha.
  d->images.push_back(source.convertToFormat(QImage::Format_ARGB32).scaled(d->cx, d->cy));
  return static_cast<int>(d->images.size()) - 1;
}

int CImageList::GetImageCount() const {
  ImageListData* d = DataOf(m_hImageList);
  return d != nullptr ? static_cast<int>(d->images.size()) : 0;
}

COLORREF CImageList::SetBkColor(COLORREF colour) { return ImageList_SetBkColor(m_hImageList, colour); }
COLORREF CImageList::GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }

BOOL CImageList::Draw(CDC* dc, int image, POINT point, UINT style) {
  // The zero sizes select the whole cell, and the two CLR_DEFAULT values select the list's
  // background and the highlight colour.
  IMAGELISTDRAWPARAMS p{sizeof(IMAGELISTDRAWPARAMS), m_hImageList, image, dc != nullptr ? dc->m_hDC : nullptr,
                        point.x, point.y, 0, 0, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style, SRCCOPY};
  return ImageList_DrawIndirect(&p);
}

BOOL CImageList::DrawIndirect(IMAGELISTDRAWPARAMS* params) { return ImageList_DrawIndirect(params); }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  ImageListData* d = DataOf(list);
  if (d == nullptr || cx == nullptr || cy == nullptr) return FALSE;
  *cx = d->cx;
  *cy = d->cy;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
  ImageListData* d = DataOf(list);
  if (d == nullptr) return CLR_NONE;
  // After the swap the parameter holds the previous background, which is the return value.
  std::swap(d->background, colour);
  return colour;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  ImageListData* d = DataOf(list);
  return d != nullptr ? d->background : CLR_NONE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  ImageListData* d = DataOf(list);
  return d != nullptr ? static_cast<int>(d->images.size()) : 0;
}

BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* p) {
  ImageListData* d = p != nullptr ? DataOf(p->himl) : nullptr;
  CDC* dc = p != nullptr ? CDC::FromHandle(p->hdcDst) : nullptr;
  if (d == nullptr || dc == nullptr || p->i < 0 || p->i >= static_cast<int>(d->images.size())) return FALSE;
  const int cx = p->cx > 0 ? std::min(p->cx, d->cx) : d->cx;
  const int cy = p->cy > 0 ? std::min(p->cy, d->cy) : d->cy;
  // A copy, so the blending below leaves the stored image untouched.
  QImage image = d->images[static_cast<size_t>(p->i)].copy(p->xBitmap, p->yBitmap, cx, cy);
  // The background behind masked pixels: the given colour, the list's own
  // for CLR_DEFAULT; none for CLR_NONE or a transparent draw.
  const COLORREF bk = p->rgbBk == CLR_DEFAULT ? d->background : p->rgbBk;
  const bool transparent = (p->fStyle & ILD_TRANSPARENT) || bk == CLR_NONE;
  if (p->fStyle & (ILD_BLEND50 | ILD_BLEND25)) {
    // Blend the image's pixels with the foreground colour: half and half
    // (a quarter of the colour for ILD_BLEND25).
    const COLORREF fg = p->rgbFg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : p->rgbFg;
    // Divisor of the step towards the foreground: from 100 to 200, a share of 2 gives 150 and 4
    // gives 125. ILD_BLEND50 wins if both flags are set.
    const int share = (p->fStyle & ILD_BLEND50) ? 2 : 4;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb px = image.pixel(x, y);
        if (qAlpha(px) == 0) continue;
        auto mix = [&](int c, int f) { return c + (f - c) / share; };
        image.setPixel(x, y, qRgba(mix(qRed(px), GetRValue(fg)), mix(qGreen(px), GetGValue(fg)),
                                   mix(qBlue(px), GetBValue(fg)), qAlpha(px)));
      }
  }
  QImage* target = dc->Target();
  if (target == nullptr) return FALSE;
  // The painter works in device coordinates, so the viewport origin has to be added by hand.
  const POINT origin = dc->GetViewportOrg();
  CDC::Paint painter(dc);
  const QRect area(p->x + origin.x, p->y + origin.y, cx, cy);
  // Must come before the image, whose transparent pixels let this fill show through.
  if (!transparent) painter.painter.fillRect(area, afx::QtColour(bk));
  painter.painter.drawImage(area.topLeft(), image);
  return TRUE;
}

namespace afx {

// Returns the image by value, so changing it doesn't affect the list. A bad handle or index gives
// a null image.
QImage ImageListImage(HIMAGELIST list, int image) {
  ImageListData* d = DataOf(list);
  if (d == nullptr || image < 0 || image >= static_cast<int>(d->images.size())) return QImage();
  return d->images[static_cast<size_t>(image)];
}

}  // namespace afx
