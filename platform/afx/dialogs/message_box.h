// MessageBox and AfxMessageBox: a modal box with a text, a caption, an icon
// and the buttons of its type; the result is the button pressed.
//
// A program or test may install a handler that answers in place of the box
// (a test this way sees what the program reports and answers it).
#pragma once

#include <functional>
#include <string>

#include "platform/afx/windows/afx_types.h"

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBox MessageBoxA
// The caption is the application's name.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);

namespace afx {

using MessageBoxHandler = std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
// nullptr returns to the real box.
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace afx
