// The list box (CListBox) and the combo box (CComboBox): message-driven
// controls whose strings, item data and selection live with the window
// (its widget), so that a control of a dialog template answers its LB_ /
// CB_ messages whether or not a CListBox or CComboBox object has taken
// it over (DDX_Control), and keeps its strings when one does.
//
// Both paint themselves in the system colours: the rows one font height
// each, the selected row in the highlight colours; texts are plain text.
// A list box has a border of one pixel in the window-frame colour with
// WS_BORDER, the sunken two-pixel edge with WS_EX_CLIENTEDGE (both: the
// edge), and with WS_VSCROLL a vertical scroll bar (SM_CXVSCROLL wide, in
// the system's scroll bar look) while its rows do not fit; the rows, their
// rectangles and the point of LB_ITEMFROMPOINT are in the client area
// inside border and scroll bar. It holds one selection (LBS_MULTIPLESEL
// and LBS_EXTENDEDSEL are not made); the wheel and the scroll bar move the
// top row.
// The parent hears by WM_COMMAND: a list box with LBS_NOTIFY sends
// LBN_SELCHANGE when a click or a key changes the selection and
// LBN_DBLCLK on a double click; a combo box sends CBN_DROPDOWN,
// CBN_SELCHANGE, CBN_SELENDOK / CBN_SELENDCANCEL and CBN_CLOSEUP. Setting
// the selection by message notifies no one, as on Windows.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/afx/wnd.h"

// List box messages, styles, notifications and results.
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
inline constexpr int LB_ERR = -1;
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;

// Combo box messages, styles, notifications and results.
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr int CB_ERR = -1;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_CLOSEUP = 8;
inline constexpr UINT CBN_SELENDOK = 9;
inline constexpr UINT CBN_SELENDCANCEL = 10;

class CListBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, style, rect, parent, id);
  }
  int AddString(LPCSTR text) { return Int(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  int InsertString(int index, LPCSTR text) {
    return Int(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  }
  int DeleteString(UINT index) { return Int(LB_DELETESTRING, index, 0); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return Int(LB_GETCOUNT, 0, 0); }
  int GetCurSel() const { return Int(LB_GETCURSEL, 0, 0); }
  int SetCurSel(int index) { return Int(LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  int GetTextLen(int index) const { return Int(LB_GETTEXTLEN, static_cast<WPARAM>(index), 0); }
  int GetText(int index, LPSTR buffer) const {
    return Int(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
  }
  void GetText(int index, CString& text) const;
  // The whole value (a pointer on a 64-bit system), not cut to an int.
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(const_cast<CListBox*>(this)->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return Int(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
  }
  int GetTopIndex() const { return Int(LB_GETTOPINDEX, 0, 0); }
  int SetTopIndex(int index) { return Int(LB_SETTOPINDEX, static_cast<WPARAM>(index), 0); }
  int GetItemHeight(int index) const { return Int(LB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0); }
  int GetItemRect(int index, RECT* rect) const {
    return Int(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
  }
  int FindStringExact(int startAfter, LPCSTR text) const {
    return Int(LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text));
  }

 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

 private:
  int Int(UINT message, WPARAM wParam, LPARAM lParam) const {
    return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(message, wParam, lParam));
  }
};

class CComboBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CreateEx(0, nullptr, style, rect, parent, id);
  }
  int AddString(LPCSTR text) { return Int(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  int InsertString(int index, LPCSTR text) {
    return Int(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  }
  int DeleteString(UINT index) { return Int(CB_DELETESTRING, index, 0); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return Int(CB_GETCOUNT, 0, 0); }
  int GetCurSel() const { return Int(CB_GETCURSEL, 0, 0); }
  int SetCurSel(int index) { return Int(CB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  int GetLBTextLen(int index) const { return Int(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0); }
  int GetLBText(int index, LPSTR buffer) const {
    return Int(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
  }
  void GetLBText(int index, CString& text) const;
  // The whole value (a pointer on a 64-bit system), not cut to an int.
  DWORD_PTR GetItemData(int index) const {
    return static_cast<DWORD_PTR>(const_cast<CComboBox*>(this)->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  }
  int SetItemData(int index, DWORD_PTR data) {
    return Int(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
  }
  int FindStringExact(int startAfter, LPCSTR text) const {
    return Int(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text));
  }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show), 0); }
  BOOL GetDroppedState() const { return Int(CB_GETDROPPEDSTATE, 0, 0); }

 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

 private:
  int Int(UINT message, WPARAM wParam, LPARAM lParam) const {
    return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(message, wParam, lParam));
  }
};

namespace afx {

// The widget of a list box or combo box of a dialog template (class
// "ListBox" or "ComboBox"); nullptr for another class.
QWidget* CreateListControlWidget(const std::string& windowClass, QWidget* parent, DWORD style, DWORD exStyle = 0);

}  // namespace afx

// void OnXxx() for a list box's or combo box's notification.
#define ON_LBN_SELCHANGE(id, memberFn) ON_CONTROL(LBN_SELCHANGE, id, memberFn)
#define ON_LBN_DBLCLK(id, memberFn) ON_CONTROL(LBN_DBLCLK, id, memberFn)
#define ON_CBN_SELCHANGE(id, memberFn) ON_CONTROL(CBN_SELCHANGE, id, memberFn)
