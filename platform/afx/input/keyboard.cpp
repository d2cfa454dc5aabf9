// Key translation; see keyboard.h.
#include "platform/afx/input/keyboard.h"

#include <QKeyEvent>

namespace afx {

// Translates Qt key events into the two values the Windows keyboard messages carry, a virtual key
// and a typed character, with 0 for no result; neither function keeps any state.
UINT VirtualKeyOf(const QKeyEvent* event) {
  const int key = event->key();
  // Qt gives these keys their ASCII codes, as Windows does its virtual keys, so Key_A passes
  // through as 65.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return static_cast<UINT>(key);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
  }
}

UINT CharacterOf(const QKeyEvent* event) {
  const int key = event->key();
  // Decided before the event's text is looked at: Ctrl+C gives 67 - 65 + 1 = 3.
  if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return static_cast<UINT>(key - Qt::Key_A + 1);
  if (key == Qt::Key_Backspace) return VK_BACK;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return VK_RETURN;
  const QString text = event->text();
  if (text.isEmpty()) return 0;
  const QByteArray local = text.toLocal8Bit();
  // Going through unsigned char keeps a byte of 0xE9 at 233 instead of sign-extending it.
  return local.isEmpty() ? 0 : static_cast<UINT>(static_cast<unsigned char>(local[0]));
}

}  // namespace afx
