// Painting by messages: a window whose message map handles WM_PAINT draws
// with CPaintDC on its surface (an image of the widget's size), which the
// widget then shows; BeginPaint sends WM_ERASEBKGND first when the window
// was invalidated with erase. Invalidation and RedrawWindow; see wnd.h.
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <mutex>
#include <unordered_map>

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/drawing/gdi_internal.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/windows/wnd.h"

namespace {

struct Surface {
  QImage image;
  // Starts true so that a window's first paint is preceded by WM_ERASEBKGND.
  bool erase = true;
};

std::unordered_map<HWND, Surface>& surfaces() {
  static auto* s = new std::unordered_map<HWND, Surface>;
  return *s;
}

Surface* SurfaceOf(CWnd* window) {
  if (window == nullptr || window->m_hWnd == nullptr || window->GetWidget() == nullptr) return nullptr;
  // Creates the entry on first use. Pointers to entries survive later insertions into the map, but
  // not ForgetWindowSurface for that window.
  Surface& s = surfaces()[window->m_hWnd];
  // At least one pixel each way, since an image of zero size would be null and could not be
  // painted on.
  const QSize size = window->GetWidget()->size().expandedTo(QSize(1, 1));
  if (s.image.size() != size) {
    QImage grown(size, QImage::Format_RGB32);
    grown.fill(afx::QtColour(GetSysColor(COLOR_BTNFACE)));
    // The old picture is kept at the top left: going from 10x10 to 20x10, the left half stays and
    // the right half has the button face colour until the erase that is now due.
    if (!s.image.isNull()) {
      QPainter p(&grown);
      p.drawImage(0, 0, s.image);
    }
    s.image = grown;
    s.erase = true;
  }
  return &s;
}

}  // namespace

namespace afx {

QImage* WindowSurface(CWnd* window) {
  Surface* s = SurfaceOf(window);
  return s != nullptr ? &s->image : nullptr;
}

void ForgetWindowSurface(HWND window) { surfaces().erase(window); }

void MarkErase(CWnd* window, bool erase) {
  // Only ever sets the mark: Invalidate(TRUE) followed by Invalidate(FALSE) before the paint still
  // erases.
  if (erase)
    if (Surface* s = SurfaceOf(window)) s->erase = true;
}

bool PaintWindowFromMessages(CWnd* window, QWidget* widget) {
  if (!window->HandlesMessage(WM_PAINT)) return false;
  if (SurfaceOf(window) == nullptr) return false;
  window->SendMessage(WM_PAINT, 0, 0);
  // Fetched again because the WM_PAINT handler may have resized the window or cost it its handle
  // or widget. Without a surface there is nothing to show, but the message was handled, hence
  // true.
  Surface* s = SurfaceOf(window);
  if (s == nullptr) return true;
  QPainter painter(widget);
  painter.drawImage(0, 0, s->image);
  return true;
}

}  // namespace afx

CPaintDC::CPaintDC(CWnd* window) {
  AttachWindowSurface(window);
  Surface* s = SurfaceOf(window);
  if (s != nullptr && s->erase) {
    // Cleared before sending, so a CPaintDC made inside the erase handler does not send the
    // message again, and an invalidation with erase made there stays due for the next paint.
    s->erase = false;
    window->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_hDC), 0);
  }
}

CPaintDC::~CPaintDC() = default;

// The rectangle is not used: the whole widget is updated. update() only schedules a paint, so
// several calls in a row can end in one.
void CWnd::InvalidateRect(const RECT*, BOOL erase) {
  afx::RunOnGuiThread([&] {
    if (widget_ == nullptr) return;
    afx::MarkErase(this, erase != FALSE);
    widget_->update();
  });
}

void CWnd::Invalidate(BOOL erase) { InvalidateRect(nullptr, erase); }

BOOL CWnd::RedrawWindow(const RECT* rect, void*, UINT flags) {
  // Invalidation comes first so that the immediate repaint below finds the erase mark set.
  // RDW_ERASE without RDW_INVALIDATE has no effect.
  if (flags & RDW_INVALIDATE) InvalidateRect(rect, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_UPDATENOW) UpdateWindow();
  return widget_ != nullptr ? TRUE : FALSE;
}

void CWnd::UpdateWindow() {
  afx::RunOnGuiThread([&] {
    // repaint() paints before returning, unlike update().
    if (widget_ != nullptr && widget_->isVisible()) widget_->repaint();
  });
}
