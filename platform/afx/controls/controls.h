// The standard controls of dialog templates: static (text, frame, bitmap,
// icon), button (push, check box, radio, group box) and edit. Each control is
// a CWnd whose notifications reach its parent as WM_COMMAND with the control
// id and the notification code.
#pragma once

#include "platform/afx/drawing/image_list.h"
#include "platform/afx/windows/wnd.h"

// A picture static's image (STM_GETIMAGE / STM_SETIMAGE, wParam the kind).
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr UINT IMAGE_BITMAP = 0;

class CStatic : public CWnd {
 public:
  // Made by code (CreateEx), a static is a label showing its text as plain text.
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
  HBITMAP SetBitmap(HBITMAP bitmap);
  // The bitmap shown: the one set, else the one of the dialog template
  // (SS_BITMAP); none for a static without one.
  HBITMAP GetBitmap() const;
  HICON SetIcon(HICON icon);
  // STM_GETIMAGE and STM_SETIMAGE of bitmaps, as Win32's static answers them.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HBITMAP bitmap_ = nullptr;
};

// A button's picture list (BCM_SETIMAGELIST): the button shows the list's
// first image, placed by uAlign.
struct BUTTON_IMAGELIST {
  HIMAGELIST himl;
  RECT margin;
  UINT uAlign;
};
inline constexpr UINT BUTTON_IMAGELIST_ALIGN_CENTER = 4;

class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);
  // The icon shown on the button at its own size (BM_SETICON); the previous one.
  HICON SetIcon(HICON icon);
  HICON GetIcon() const { return icon_; }
  BOOL SetImageList(const BUTTON_IMAGELIST* list);

 private:
  HICON icon_ = nullptr;
};

class CEdit : public CWnd {
 public:
  void SetReadOnly(BOOL readOnly = TRUE);
  // The most characters the user can type (EM_LIMITTEXT); 0 lifts the
  // limit. Unlike Win32, a longer text already there is cut to the limit.
  void LimitText(int characters = 0);
};

namespace afx {

// Set on each template control that has WS_GROUP: an automatic radio
// button clears the others of its group, from the control before it that
// starts the group up to the next control that starts one.
inline constexpr char kGroupStartProperty[] = "afxGroupStart";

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
