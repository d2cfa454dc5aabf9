// The window of a message box while it is shown: a top-level window in the
// handle table whose title is the box's caption, so that FindWindow finds
// the box and WM_CLOSE ends it (with the result of its close button: IDOK
// for a box with only OK, IDCANCEL otherwise), as a Win32 message box
// behaves. It lives as long as the object, which the box's code keeps
// around the box's modal loop.
#pragma once

#include <string>

#include "platform/afx/windows/wnd.h"

class QMessageBox;

namespace afx {

class MessageBoxWindow : public CWnd {
 public:
  MessageBoxWindow(QMessageBox* box, const std::string& caption, int closeResult);
  ~MessageBoxWindow() override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  QMessageBox* box_;
  int closeResult_;
};

}  // namespace afx
