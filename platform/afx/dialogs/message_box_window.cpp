// A shown message box as a window of the handle table; see message_box_window.h.
#include "platform/afx/dialogs/message_box_window.h"

#include <QMessageBox>

#include "platform/afx/windows/window_handles.h"
#include "platform/afx/messages/window_messages.h"

namespace afx {

MessageBoxWindow::MessageBoxWindow(QMessageBox* box, const std::string& caption, int closeResult)
    : box_(box), closeResult_(closeResult) {
  AttachWidget(box, nullptr, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0);
  SetWindowTitle(m_hWnd, caption);
}

MessageBoxWindow::~MessageBoxWindow() {
  // The box belongs to its caller: only the handle goes.
  DestroyWindow();
}

LRESULT MessageBoxWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    box_->done(closeResult_);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace afx
