// Cursors: the system's cursors (LoadCursor with a null module and an
// IDC_ id), SetCursor for the window the mouse is over (WM_SETCURSOR is
// sent to it before each WM_MOUSEMOVE; a handler that returns TRUE has set
// the cursor, else the window's own cursor stays), GetCursor.
#pragma once

#include "platform/afx/windows/afx_types.h"

inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(32512);
inline const LPCSTR IDC_IBEAM = reinterpret_cast<LPCSTR>(32513);
inline const LPCSTR IDC_WAIT = reinterpret_cast<LPCSTR>(32514);
inline const LPCSTR IDC_CROSS = reinterpret_cast<LPCSTR>(32515);
inline const LPCSTR IDC_HAND = reinterpret_cast<LPCSTR>(32649);

// Hit-test codes (the low word of WM_SETCURSOR's lParam, WM_NCHITTEST).
inline constexpr LRESULT HTCLIENT = 1;

// A system cursor; nullptr for an id that names none or any module.
HCURSOR LoadCursorA(HINSTANCE module, LPCSTR id);
#define LoadCursor LoadCursorA
// Shows the cursor over the window the mouse is in; the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL GetCursorPos(POINT* point);

namespace afx {
// The window the mouse input is being delivered to (set by the framework
// while it sends WM_SETCURSOR and the mouse messages).
void SetCursorWindow(HWND window);
// Places the cursor (tests stand in for the user's pointer).
void SetCursorPosition(POINT point);
}  // namespace afx
