// CLinkStatic: a static text of a dialog made a hyperlink: underlined text
// in a link colour (blue; red while the mouse is over it; dark blue once
// clicked, for the life of the control), the hand cursor, and a click told
// to the parent with WM_LINK_CLICKED (wParam the control id, lParam 0),
// sent before the link turns to its visited colour. The control opens
// nothing itself.
#pragma once

#include "platform/afx/controls/controls.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/messages/private_messages.h"

class CLinkStatic : public CStatic {
 public:
  CLinkStatic() = default;

  void SetNotifyParent(BOOL notify) { m_bNotifyParent = notify != FALSE; }

  bool m_bNotifyParent = false;
  HCURSOR m_hCursor = nullptr;
  bool m_bHover = false;
  bool m_bVisited = false;
  CFont m_font;
  COLORREF m_crHover = 0x0000FF;
  COLORREF m_crNormal = 0xFF0000;
  COLORREF m_crVisited = 0x8F2205;

  // The about box's link, which sits on a button-face background.
  static constexpr int kAboutLinkId = 1100;

 protected:
  void PreSubclassWindow() override;
  void OnMouseMove(UINT flags, POINT point);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnCaptureChanged(CWnd* newCapture);
  void OnClicked();
  HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  DECLARE_MESSAGE_MAP()
};
