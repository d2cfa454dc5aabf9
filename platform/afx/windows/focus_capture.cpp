// Keyboard focus and mouse capture of the GUI thread's windows; see wnd.h.
#include <QWidget>

#include "platform/afx/windows/wnd.h"
#include "platform/afx/windows/widget_access.h"
#include "platform/afx/windows/window_handles.h"

namespace {

// Focus and capture are kept as handles, not CWnd pointers, so a window that has left the handle
// table turns up as a failed LookUpWindow in each reader below.
HWND g_focus = nullptr;
HWND g_capture = nullptr;

}  // namespace

namespace afx {

void NoteFocusChange(HWND window) {
  if (window == g_focus) return;
  // A previous handle no longer in the table counts as no window: nothing is sent to it, and the
  // new window hears WM_SETFOCUS with a null wParam.
  const HWND previous = LookUpWindow(g_focus) != nullptr ? g_focus : nullptr;
  // Stored before either message goes out, so a handler that asks GetFocus sees the new window,
  // and a nested call for the same window returns at once.
  g_focus = window;
  if (previous != nullptr) ::SendMessageA(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr && LookUpWindow(window) != nullptr)
    ::SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

HWND WindowOfFocusWidget(const QWidget* widget) {
  // Climbs from the widget itself, so an inner widget without a handle counts as part of the
  // nearest ancestor that has one.
  for (; widget != nullptr; widget = widget->parentWidget()) {
    const QVariant handle = widget->property(kHandleProperty);
    if (handle.isValid()) return reinterpret_cast<HWND>(handle.value<qulonglong>());
  }
  return nullptr;
}

}  // namespace afx

CWnd* CWnd::SetFocus() {
  CWnd* previous = afx::LookUpWindow(g_focus);
  if (g_focus == m_hWnd) return previous;
  afx::NoteFocusChange(m_hWnd);
  // Qt's focus follows; its focus events then find the change made.
  if (GetWidget() != nullptr) GetWidget()->setFocus();
  return previous;
}

CWnd* CWnd::GetFocus() { return afx::LookUpWindow(g_focus); }

CWnd* CWnd::SetCapture() {
  CWnd* previous = afx::LookUpWindow(g_capture);
  g_capture = m_hWnd;
  if (GetWidget() != nullptr) GetWidget()->grabMouse();
  return previous;
}

CWnd* CWnd::GetCapture() { return afx::LookUpWindow(g_capture); }

BOOL ReleaseCapture() {
  CWnd* holder = afx::LookUpWindow(g_capture);
  // Cleared before WM_CAPTURECHANGED is sent, so GetCapture called from its handler finds no
  // holder.
  g_capture = nullptr;
  if (holder != nullptr) {
    if (holder->GetWidget() != nullptr) holder->GetWidget()->releaseMouse();
    holder->SendMessage(WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetFocus() { return afx::LookUpWindow(g_focus) != nullptr ? g_focus : nullptr; }
HWND GetCapture() { return afx::LookUpWindow(g_capture) != nullptr ? g_capture : nullptr; }
