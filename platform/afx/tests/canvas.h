// A memory device context with a colour bitmap filled with a background,
// for tests of drawing: its pixels, the set ones, and its picture in
// renders/ of the build folder (TAMSO_RENDER_DIR).
#pragma once

#include <QDir>
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

#include "platform/afx/drawing/gdi.h"

namespace afx_test {

struct Canvas {
  CDC dc;
  CBitmap bitmap;
  HGDIOBJ old = nullptr;
  Canvas(int w, int h, COLORREF background) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(bitmap.m_hObject);
    dc.FillSolidRect(0, 0, w, h, background);
  }
  ~Canvas() { dc.SelectObject(old); }
  void Save(const std::string& name) const {
    QDir().mkpath(TAMSO_RENDER_DIR);
    dc.Target()->save(QString::fromStdString(std::string(TAMSO_RENDER_DIR) + "/" + name + ".png"));
  }
  // The set pixels (not the background) as "x,y" strings.
  std::vector<std::string> Ink(COLORREF background) const {
    std::vector<std::string> set;
    const QImage* t = dc.Target();
    for (int y = 0; y < t->height(); ++y)
      for (int x = 0; x < t->width(); ++x)
        if (afx::ColourRef(t->pixel(x, y)) != background) set.push_back(std::to_string(x) + "," + std::to_string(y));
    return set;
  }
  QRect InkBox(COLORREF background) const {
    QRect box;
    const QImage* t = dc.Target();
    for (int y = 0; y < t->height(); ++y)
      for (int x = 0; x < t->width(); ++x)
        if (afx::ColourRef(t->pixel(x, y)) != background) box |= QRect(x, y, 1, 1);
    return box;
  }
};

}  // namespace afx_test
