// CMyStatic: a static text painted in a colour of the owner's choice on a
// transparent background, aligned by its control identifier.
#pragma once

#include "platform/afx/controls/controls.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/windows/runtime_class.h"

class CMyStatic : public CStatic {
 public:
  CMyStatic() = default;
  DECLARE_DYNAMIC(CMyStatic)

  // Used by the next paint; the control itself, so that calls chain.
  CMyStatic& SetTextColor(COLORREF colour) {
    m_crText = colour;
    return *this;
  }
  // The DrawText format for a control identifier.
  static UINT FormatFor(int controlId);

 protected:
  void OnPaint();
  LRESULT OnSetText(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  COLORREF m_crText = 0;
};
