// Top-level window placement; see window_placement.h.
#include "platform/afx/window_placement.h"

#include <QPointer>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <mutex>

#include "platform/afx/monitors.h"

namespace afx {

namespace {

constexpr char kOwnerProperty[] = "tamso_window_owner";

// The frame the window manager last put around a shown window.
std::mutex g_frameMutex;
QMargins g_lastFrame;

bool Decorated(const QWidget* window) {
  return !(window->windowFlags() & Qt::FramelessWindowHint) && window->windowType() != Qt::ToolTip &&
         window->windowType() != Qt::Popup;
}

}  // namespace

QMargins FrameMargins(const QWidget* window) {
  if (window == nullptr || !window->isWindow() || !Decorated(window)) return {};
  if (window->isVisible()) {
    const QRect frame = window->frameGeometry(), client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    if (!margins.isNull()) {
      std::lock_guard lock(g_frameMutex);
      g_lastFrame = margins;
      return margins;
    }
  }
  // A platform that knows the frame before the window is shown says so.
  if (QWindow* handle = const_cast<QWidget*>(window)->windowHandle()) {
    const QMargins known = handle->frameMargins();
    if (!known.isNull()) return known;
  }
  std::lock_guard lock(g_frameMutex);
  return g_lastFrame;
}

QRect WindowRect(const QWidget* window) {
  const QMargins m = FrameMargins(window);
  // Before the window manager has framed the window, pos() is the
  // position asked for, which is the frame's.
  const QPoint origin = window->isVisible() ? window->frameGeometry().topLeft() : window->pos();
  return QRect(origin, window->size().grownBy(m));
}

void PlaceWindow(QWidget* window, const QRect& windowRect) {
  window->winId();  // the native window, whose frame the platform may know
  const QMargins m = FrameMargins(window);
  window->resize(std::max(0, windowRect.width() - m.left() - m.right()),
                 std::max(0, windowRect.height() - m.top() - m.bottom()));
  // QWidget::move places a window's frame (setGeometry would place its client area).
  window->move(windowRect.topLeft());
}

void MoveWindowFrame(QWidget* window, const QPoint& topLeft) { window->move(topLeft); }

void SetWindowOwner(QWidget* window, const QWidget* owner) {
  QWidget* ownerWindow = owner != nullptr ? owner->window() : nullptr;
  if (ownerWindow == window) ownerWindow = nullptr;
  window->setProperty(kOwnerProperty, QVariant::fromValue(static_cast<QObject*>(ownerWindow)));
  window->winId();
  QWindow* handle = window->windowHandle();
  if (handle == nullptr) return;
  if (ownerWindow == nullptr) {
    handle->setTransientParent(nullptr);
    return;
  }
  ownerWindow->winId();
  handle->setTransientParent(ownerWindow->windowHandle());
}

QWidget* WindowOwner(const QWidget* window) {
  if (window == nullptr) return nullptr;
  return qobject_cast<QWidget*>(window->property(kOwnerProperty).value<QObject*>());
}

void CentreWindow(QWidget* window, const QWidget* centre) {
  const QRect self = WindowRect(window);
  const bool onOther = centre != nullptr && centre != window && centre->isVisible() && !centre->isMinimized();
  const QRect other = onOther ? WindowRect(centre) : QRect();
  const QPoint middle = onOther ? other.center() : self.center();
  MONITORINFO info{};
  info.cbSize = sizeof info;
  QRect work;
  if (GetMonitorInfo(MonitorFromPoint(POINT{middle.x(), middle.y()}, MONITOR_DEFAULTTONEAREST), &info))
    work = QRect(QPoint(info.rcWork.left, info.rcWork.top), QPoint(info.rcWork.right - 1, info.rcWork.bottom - 1));
  const QRect area = onOther ? other : work;
  int x = area.left() + (area.width() - self.width()) / 2;
  int y = area.top() + (area.height() - self.height()) / 2;
  if (!work.isEmpty()) {
    // Within the work area; its top left corner wins when the window is larger.
    x = std::max(work.left(), std::min(x, work.left() + work.width() - self.width()));
    y = std::max(work.top(), std::min(y, work.top() + work.height() - self.height()));
  }
  MoveWindowFrame(window, QPoint(x, y));
}

void BringToFront(QWidget* window) {
  window->raise();
  window->activateWindow();
}

}  // namespace afx
