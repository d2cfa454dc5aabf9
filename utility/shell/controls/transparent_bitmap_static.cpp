// CTransparentBitmapStatic; see transparent_bitmap_static.h.
#include "utility/shell/controls/transparent_bitmap_static.h"

#include <QImage>

#include "platform/afx/resources/resources.h"

namespace {

// Copies where the mask is 0, keeps the destination where it is 1.
constexpr DWORD kCopyUnderZeroMask = 0xCCAA0020;
// The destination kept where the source is 0, cleared where it is 1.
constexpr DWORD kClearUnderSource = 0x00220326;

}  // namespace

BEGIN_MESSAGE_MAP(CTransparentBitmapStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CTransparentBitmapStatic::PaintTransparent(CDC* dc, int width, int height, HBITMAP bitmap, bool maskBlt) {
  if (dc == nullptr || bitmap == nullptr || width <= 0 || height <= 0) return;
  // The picture: the client area in magenta with the bitmap at (0, 0).
  CDC imageDc;
  imageDc.CreateCompatibleDC(dc);
  CBitmap image;
  image.CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ oldImage = imageDc.SelectObject(image.m_hObject);
  imageDc.FillSolidRect(0, 0, width, height, kTransparentKey);
  // A static holds a bitmap of the program's resources (its template's)
  // or one made by drawing; either is copied in through a drawn copy.
  const QImage* drawn = afx::GdiBitmapImage(bitmap);
  const QImage picture = drawn != nullptr ? *drawn : afx::BitmapImage(bitmap);
  CBitmap source;
  source.CreateBitmap(picture.width(), picture.height(), 1, 32, nullptr);
  if (QImage* copy = afx::GdiBitmapImage(static_cast<HBITMAP>(source.m_hObject)))
    *copy = picture.convertToFormat(QImage::Format_RGB32);
  CDC bitmapDc;
  bitmapDc.CreateCompatibleDC(dc);
  HGDIOBJ oldSource = bitmapDc.SelectObject(source.m_hObject);
  imageDc.BitBlt(0, 0, picture.width(), picture.height(), &bitmapDc, 0, 0, SRCCOPY);
  bitmapDc.SelectObject(oldSource);

  // The mask: 1 where the picture is magenta, 0 elsewhere.
  CDC maskDc;
  maskDc.CreateCompatibleDC(dc);
  CBitmap mask;
  mask.CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ oldMask = maskDc.SelectObject(mask.m_hObject);
  imageDc.SetBkColor(kTransparentKey);
  maskDc.BitBlt(0, 0, width, height, &imageDc, 0, 0, SRCCOPY);

  if (!maskBlt || !dc->MaskBlt(0, 0, width, height, &imageDc, 0, 0, mask, 0, 0, kCopyUnderZeroMask)) {
    // The background as it is, blackened where the picture shows; the
    // picture blackened where it is magenta; the two combined.
    CDC backDc;
    backDc.CreateCompatibleDC(dc);
    CBitmap back;
    back.CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldBack = backDc.SelectObject(back.m_hObject);
    backDc.BitBlt(0, 0, width, height, dc, 0, 0, SRCCOPY);
    backDc.SetBkColor(0xFFFFFF);
    backDc.SetTextColor(0x000000);
    backDc.BitBlt(0, 0, width, height, &maskDc, 0, 0, SRCAND);
    imageDc.SetBkColor(0xFFFFFF);
    imageDc.SetTextColor(0x000000);
    imageDc.BitBlt(0, 0, width, height, &maskDc, 0, 0, kClearUnderSource);
    backDc.BitBlt(0, 0, width, height, &imageDc, 0, 0, SRCPAINT);
    dc->BitBlt(0, 0, width, height, &backDc, 0, 0, SRCCOPY);
    backDc.SelectObject(oldBack);
  }
  maskDc.SelectObject(oldMask);
  imageDc.SelectObject(oldImage);
}

void CTransparentBitmapStatic::OnPaint() {
  CPaintDC dc(this);
  const HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0));
  RECT client{0, 0, 0, 0};
  GetClientRect(&client);
  PaintTransparent(&dc, client.right - client.left, client.bottom - client.top, bitmap);
}
