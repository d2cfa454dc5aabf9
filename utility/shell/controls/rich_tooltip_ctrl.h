// CRichToolTipCtrl: a tooltip whose tip text may be a document in the Rich
// Text Format. When a tip is about to show, its text is streamed into a
// hidden read-only rich edit child (as rich text, else as plain text), the
// tip is sized to the narrowest width that keeps the text's line count at
// the maximum tip width, placed below the pointer on the pointer's monitor,
// and the rich edit draws the text inside the tooltip's frame.
#pragma once

#include <functional>

#include "platform/afx/controls/rich_edit.h"
#include "platform/afx/windows/runtime_class.h"
#include "platform/afx/controls/tooltip_control.h"

class CRichToolTipCtrl : public CToolTipCtrl {
  DECLARE_DYNAMIC(CRichToolTipCtrl)

 public:
  CRichToolTipCtrl();
  BOOL Create(CWnd* owner, DWORD style = 0) override;

  // The sizing search: `layout(width)` lays the text out at a width and
  // answers the size it requested. Returns the size of the last layout
  // plus 2 in each direction.
  static SIZE FitText(int maxWidth, const std::function<SIZE(int width)>& layout);
  // Where a tip of `size` goes for the pointer: 16 below it, moved left or
  // above the pointer to stay on `area` (the screen, or the pointer's
  // monitor when the pointer is off the screen).
  static POINT Place(POINT pointer, SIZE size, const RECT& area);

  // The rich edit child (tests read what it shows).
  CRichEditCtrl& RichEdit() { return m_richEdit; }

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnShow(NMHDR* header, LRESULT* result);
  void OnCustomDraw(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  // The rich edit of the tip (a class of its own, without a run-time class).
  class CTipRichEdit : public CRichEditCtrl {};

  CTipRichEdit m_richEdit;
  SIZE m_sizeRequested{0, 0};
};
