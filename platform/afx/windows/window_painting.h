// The framework's side of painting by messages (see window_painting.cpp).
#pragma once

#include "platform/win32/base/win_types.h"

class CWnd;
class QWidget;

namespace afx {

// Runs WM_PAINT for a window whose message map handles it and shows its
// surface on the widget; false when the window paints as its widget does.
bool PaintWindowFromMessages(CWnd* window, QWidget* widget);
void MarkErase(CWnd* window, bool erase);
void ForgetWindowSurface(HWND window);

}  // namespace afx
