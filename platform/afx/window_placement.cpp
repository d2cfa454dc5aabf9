// Top-level window placement; see window_placement.h.
#include "platform/afx/window_placement.h"

#include <QEvent>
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
bool g_frameKnown = false;

// Sets a window's transient parent once its native window exists and
// before it is mapped (Qt positions a window's frame only while it has no
// native window, so that is not made early).
class OwnerBinding : public QObject {
 public:
  OwnerBinding(QWidget* window, QWidget* owner) : QObject(window), window_(window), owner_(owner) {}
  void Apply() {
    QWindow* handle = window_->windowHandle();
    if (handle == nullptr) return;
    QWindow* ownerHandle = nullptr;
    if (owner_ != nullptr) {
      owner_->winId();
      ownerHandle = owner_->windowHandle();
    }
    if (handle->transientParent() != ownerHandle) handle->setTransientParent(ownerHandle);
  }
  void SetOwner(QWidget* owner) { owner_ = owner; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) Apply();
    return false;
  }

 private:
  QWidget* window_;
  QPointer<QWidget> owner_;
};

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
      g_frameKnown = true;
      return margins;
    }
  }
  // A platform that knows the frame before the window is shown says so.
  if (QWindow* handle = window->windowHandle()) {
    const QMargins known = handle->frameMargins();
    if (!known.isNull()) return known;
  }
  std::lock_guard lock(g_frameMutex);
  if (!g_frameKnown) {
    // The platform's frame of a window that is never shown (none where the
    // window manager frames a window only once it is shown).
    QWindow probe;
    probe.create();
    g_lastFrame = probe.frameMargins();
    g_frameKnown = true;
  }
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
  auto* binding = window->findChild<OwnerBinding*>(QString(), Qt::FindDirectChildrenOnly);
  if (binding == nullptr) {
    binding = new OwnerBinding(window, ownerWindow);
    window->installEventFilter(binding);
  } else {
    binding->SetOwner(ownerWindow);
  }
  binding->Apply();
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
