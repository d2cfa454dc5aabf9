// Cursors; see cursors.h.
#include "platform/afx/input/cursors.h"

#include <QCursor>
#include <QWidget>

#include "platform/afx/windows/wnd.h"

namespace {

// Maps numeric cursor ids to Qt shapes and hands out the addresses of the table's entries as
// handles, so there is nothing to free. SetCursor records the current handle and shows it on the
// window named by SetCursorWindow, if that has a widget. Once SetCursorPosition has been called,
// GetCursorPos reports that point instead of the real pointer.
struct SystemCursor {
  uintptr_t id;
  Qt::CursorShape shape;
};

SystemCursor g_cursors[] = {
    {32512, Qt::ArrowCursor}, {32513, Qt::IBeamCursor}, {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor}, {32649, Qt::PointingHandCursor},
};

HCURSOR g_current = reinterpret_cast<HCURSOR>(&g_cursors[0]);
HWND g_cursorWindow = nullptr;
bool g_positionSet = false;
POINT g_position{0, 0};

}  // namespace

HCURSOR LoadCursorA(HINSTANCE module, LPCSTR id) {
  if (module != nullptr) return nullptr;
  for (SystemCursor& c : g_cursors)
    if (reinterpret_cast<uintptr_t>(id) == c.id) return reinterpret_cast<HCURSOR>(&c);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_current;
  g_current = cursor;
  CWnd* window = CWnd::FromHandle(g_cursorWindow);
  if (window != nullptr && window->GetWidget() != nullptr) {
    const auto* c = reinterpret_cast<const SystemCursor*>(cursor);
    bool known = false;
    // The handle is compared by address before its shape is read; an unknown one becomes current
    // but leaves the widget's cursor as it was.
    for (const SystemCursor& s : g_cursors) known = known || &s == c;
    if (cursor == nullptr) {
      window->GetWidget()->setCursor(Qt::BlankCursor);
    } else if (known) {
      window->GetWidget()->setCursor(c->shape);
    }
  }
  return previous;
}

HCURSOR GetCursor() { return g_current; }

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  if (g_positionSet) {
    *point = g_position;
  } else {
    const QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
  }
  return TRUE;
}

namespace afx {

void SetCursorWindow(HWND window) { g_cursorWindow = window; }

void SetCursorPosition(POINT point) {
  g_positionSet = true;
  g_position = point;
}

}  // namespace afx
