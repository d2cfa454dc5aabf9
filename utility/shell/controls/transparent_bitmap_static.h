// CTransparentBitmapStatic: a bitmap static that paints its bitmap with the
// bitmap's magenta (0xFF00FF) pixels left out, so that what lies under the
// control shows there; the main dialog's banner is one. The painting has
// two ways to the same picture: a masked copy (MaskBlt), and where that is
// refused, the mask, the background and the picture combined by raster
// operations in memory.
#pragma once

#include "platform/afx/controls/controls.h"
#include "platform/afx/drawing/gdi.h"

// The colour a transparent bitmap leaves out.
inline constexpr COLORREF kTransparentKey = 0xFF00FF;

class CTransparentBitmapStatic : public CStatic {
 public:
  // Paints `bitmap` at the top-left of a width x height area of `dc`,
  // leaving `dc` as it was where the bitmap is magenta (and beyond the
  // bitmap's size, which the magenta fill covers). With `maskBlt` false the
  // raster-operation way is taken directly.
  static void PaintTransparent(CDC* dc, int width, int height, HBITMAP bitmap, bool maskBlt = true);

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};
