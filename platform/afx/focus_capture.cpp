// Keyboard focus and mouse capture of the GUI thread's windows; see wnd.h.
#include <QWidget>

#include "platform/afx/wnd.h"
#include "platform/afx/window_handles.h"

namespace {

// Keeps one focus and one capture window as handles, and looks them up at each use so that a
// handle that no longer resolves reads as no window. A change updates the handle first and then
// sends the messages, so a handler that asks already sees the new state. The Qt widget, if there
// is one, is made to follow.
HWND g_focus = nullptr;
HWND g_capture = nullptr;

}  // namespace

CWnd* CWnd::SetFocus() {
  CWnd* previous = afx::LookUpWindow(g_focus);
  if (g_focus == m_hWnd) return previous;
  g_focus = m_hWnd;
  if (previous != nullptr) previous->SendMessage(WM_KILLFOCUS, reinterpret_cast<WPARAM>(m_hWnd), 0);
  SendMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(previous != nullptr ? previous->m_hWnd : nullptr), 0);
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

// As the handle is cleared first, a nested call from the WM_CAPTURECHANGED handler finds no holder
// and sends nothing.
BOOL ReleaseCapture() {
  CWnd* holder = afx::LookUpWindow(g_capture);
  g_capture = nullptr;
  if (holder != nullptr) {
    if (holder->GetWidget() != nullptr) holder->GetWidget()->releaseMouse();
    holder->SendMessage(WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetFocus() { return afx::LookUpWindow(g_focus) != nullptr ? g_focus : nullptr; }
HWND GetCapture() { return afx::LookUpWindow(g_capture) != nullptr ? g_capture : nullptr; }
