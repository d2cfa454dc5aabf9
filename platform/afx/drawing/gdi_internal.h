// The drawing layer's object table (inside the framework only).
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/afx/drawing/gdi.h"

// A painter on the target clipped to the device context's clip, without
// antialiasing; coordinates are device coordinates.
struct CDC::Paint {
  explicit Paint(const CDC* dc) : painter(dc->Target()) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRegion(dc->EffectiveClip());
  }
  QPainter painter;
};

namespace afx_gdi {

enum class Kind { kPen, kBrush, kBitmap, kRegion };

struct GdiObject {
  Kind kind = Kind::kPen;
  bool stock = false;
  // pen and brush
  COLORREF colour = 0;
  int style = PS_SOLID;
  int width = 1;
  bool hollow = false;
  // bitmap
  QImage image;
  bool mono = false;
  // region
  QRegion region;
};

struct ObjectTable {
  std::mutex mutex;
  std::unordered_map<HGDIOBJ, std::unique_ptr<GdiObject>> objects;
};

ObjectTable& objects();
HGDIOBJ Add(std::unique_ptr<GdiObject> object);
GdiObject* Find(HGDIOBJ handle);
GdiObject* Stock(int index);
int ScreenBitsPerPixel();

}  // namespace afx_gdi

namespace afx {

// The image a window's device contexts draw on, sized to the widget (GUI
// thread only); nullptr for a window without a widget.
QImage* WindowSurface(CWnd* window);

}  // namespace afx
