// Virtual-key codes of the keyboard messages (WM_KEYDOWN, WM_KEYUP) and the
// translation of Qt's key events into them; WM_CHAR carries the character.
#pragma once

#include "platform/win32/base/win_types.h"

class QKeyEvent;

inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;

namespace afx {
// The virtual key of a Qt key event (letters and digits as their upper-case
// character codes); 0 for keys without one.
UINT VirtualKeyOf(const QKeyEvent* event);
// The WM_CHAR character of a key event (control characters for Ctrl with a
// letter, e.g. 22 for Ctrl+V); 0 when the key types none.
UINT CharacterOf(const QKeyEvent* event);
}  // namespace afx
