// The list box of the adapter-selection dialog: a single-selection list of
// texts in the order they were added, with a vertical scroll bar when the
// texts do not fit, painted in the window colours of the system (the
// selected row in the highlight colours). Read and changed by the LB_
// messages (the member functions send them); with LBS_NOTIFY in its style
// it tells its parent of a double click by WM_COMMAND with LBN_DBLCLK and
// of a changed selection with LBN_SELCHANGE.
#pragma once

#include <string>

#include "platform/afx/wnd.h"

inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD WS_VSCROLL = 0x00200000;

inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr int LB_ERR = -1;

inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;

namespace tamsolib {

class CAdapterListBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, style, rect, parent, id);
  }
  // The new row's index, LB_ERR when it could not be added.
  int AddString(const char* text) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int GetCount() { return int(SendMessage(LB_GETCOUNT)); }
  // LB_ERR when no row is selected.
  int GetCurSel() { return int(SendMessage(LB_GETCURSEL)); }
  // -1 clears the selection; LB_ERR for another index outside the list.
  int SetCurSel(int index) { return int(SendMessage(LB_SETCURSEL, WPARAM(index))); }
  std::string GetText(int index);

 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace tamsolib
