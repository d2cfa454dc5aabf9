// CTabCtrl: a row of tabs over a Qt tab bar, driven by the tab-control
// messages (TCM_*) as its window procedure answers them.
//
// Without TCS_FIXEDWIDTH each tab is as wide as its text needs; with it
// every tab has the width set by TCM_SETITEMSIZE (tabs never stretch to
// fill the row). A 0 in TCM_SETITEMSIZE keeps that dimension as it was
// (0 height: the height the font gives). Adding or removing TCS_FIXEDWIDTH
// with ModifyStyle lays the tabs out again.
#pragma once

#include "platform/afx/windows/wnd.h"

class QTabBar;

inline constexpr DWORD TCS_FIXEDWIDTH = 0x0400;

inline constexpr UINT TCM_FIRST = 0x1300;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
inline constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;
inline constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;
inline constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7;
inline constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
inline constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
inline constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
inline constexpr UINT TCM_SETITEMSIZE = TCM_FIRST + 41;
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEM TCM_INSERTITEMA

// TCITEMA mask bits.
inline constexpr UINT TCIF_TEXT = 0x0001;

struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
typedef TCITEMA TCITEM;

class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)

 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* pParent, UINT id);

  int GetItemCount() const;
  LONG InsertItem(int index, LPCSTR text);
  BOOL SetItem(int index, TCITEMA* item);
  BOOL GetItem(int index, TCITEMA* item) const;
  // The previous size.
  SIZE SetItemSize(SIZE size);
  BOOL GetItemRect(int index, RECT* rect) const;
  int GetCurSel() const;
  int SetCurSel(int index);

  // The tab bar that shows the control (GUI thread only).
  QTabBar* GetTabBar() const;

  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};
