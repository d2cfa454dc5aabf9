// The standard controls of dialog templates: static (text, frame, bitmap,
// icon), button (push, check box, radio, group box) and edit. Each control is
// a CWnd whose notifications reach its parent as WM_COMMAND with the control
// id and the notification code.
#pragma once

#include "platform/afx/wnd.h"

class CStatic : public CWnd {
 public:
  // Made by code (CreateEx), a static is a label showing its text as plain text.
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
  HBITMAP SetBitmap(HBITMAP bitmap);
  HBITMAP GetBitmap() const { return bitmap_; }
  HICON SetIcon(HICON icon);

 private:
  HBITMAP bitmap_ = nullptr;
};

class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);
};

class CEdit : public CWnd {
 public:
  void SetReadOnly(BOOL readOnly = TRUE);
};

namespace afx {

// The widget of a template control, with its notifications wired to the
// parent window (called by CDialog while it builds its controls).
QWidget* CreateControlWidget(const struct ControlTemplate& control, QWidget* parent, CWnd* parentWindow);

// Before a static's label paints, its parent is asked for its colours with
// WM_CTLCOLORSTATIC (a device context and the static's handle): the text
// colour set on the device context colours the text, the brush returned
// fills the background (the NULL_BRUSH: nothing is filled); a result of 0
// leaves the label as it is.
void ApplyStaticColours(CWnd* control, QWidget* widget);

}  // namespace afx
