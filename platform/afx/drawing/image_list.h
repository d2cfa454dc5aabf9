// Image lists: equal-sized images with a mask (a key colour or the icon's
// transparency), drawn normally, transparently or blended with a colour.
#pragma once

#include <QImage>
#include <vector>

#include "platform/afx/drawing/gdi.h"

typedef struct HIMAGELIST__* HIMAGELIST;

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;
inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr UINT ILD_BLEND25 = 0x0002;
inline constexpr UINT ILD_FOCUS = 0x0002;
inline constexpr UINT ILD_BLEND50 = 0x0004;
inline constexpr UINT ILD_SELECTED = 0x0004;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

struct IMAGELISTDRAWPARAMS {
  DWORD cbSize;
  HIMAGELIST himl;
  int i;
  HDC hdcDst;
  int x;
  int y;
  int cx;  // 0: the image's width
  int cy;
  int xBitmap;
  int yBitmap;
  COLORREF rgbBk;  // CLR_DEFAULT: the list's background colour; CLR_NONE: transparent
  COLORREF rgbFg;  // blend colour; CLR_DEFAULT: COLOR_HIGHLIGHT
  UINT fStyle;
  DWORD dwRop;
};

class CImageList {
 public:
  CImageList() = default;
  ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  // The bitmap cut into images of the list's width; with ILC_MASK the
  // pixels of the mask colour are transparent. The index of the first image
  // added, -1 on failure.
  int Add(CBitmap* bitmap, COLORREF mask);
  int Add(HBITMAP bitmap, COLORREF mask);
  int Add(HICON icon);
  int GetImageCount() const;
  COLORREF SetBkColor(COLORREF colour);
  COLORREF GetBkColor() const;
  BOOL Draw(CDC* dc, int image, POINT point, UINT style);
  BOOL DrawIndirect(IMAGELISTDRAWPARAMS* params);
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
  static CImageList* FromHandle(HIMAGELIST list);

  HIMAGELIST m_hImageList = nullptr;

 private:
  bool owned_ = true;
  friend struct ImageListData;
};

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* params);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);

namespace afx {
// One image of a list with its transparency (alpha 0 where masked).
QImage ImageListImage(HIMAGELIST list, int image);
}  // namespace afx
