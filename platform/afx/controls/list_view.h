// The report list view (CListCtrl) and its header (CHeaderCtrl): a
// message-driven control. Everything is an LVM_ or HDM_ message answered by
// the control's DefWindowProc, so a derived control can intercept any of
// them in its message map and hand them on with Default().
//
// Rows are owner data (LVS_OWNERDATA: the control knows only their count and
// states and asks its parent for texts and images by LVN_GETDISPINFO) or
// items with their own texts. Painting runs the custom-draw protocol with
// the parent (NM_CUSTOMDRAW: pre-paint, item pre-paint, sub-item
// pre-paint); cells whose answer is not CDRF_SKIPDEFAULT are drawn from the
// display information. Clicks give NM_CLICK / NM_DBLCLK, header clicks
// LVN_COLUMNCLICK; divider drags are offered as HDN_BEGINTRACKW.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/controls/custom_draw.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/drawing/image_list.h"
#include "platform/afx/windows/runtime_class.h"
#include "platform/afx/windows/wnd.h"

// List view styles.
inline constexpr DWORD LVS_REPORT = 0x0001;
// Window style bits, given to Create() in its style argument. They have their own number space:
// LVS_SINGLESEL is 0x0004, and so is LVS_EX_CHECKBOXES below, so a bit passed through the wrong
// call turns on an unrelated feature.
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_OWNERDRAWFIXED = 0x0400;
inline constexpr DWORD LVS_ALIGNLEFT = 0x0800;
inline constexpr DWORD LVS_OWNERDATA = 0x1000;
// Extended styles go through SetExtendedStyle(), never into the window style, since the values
// overlap with the LVS_ bits above.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_SUBITEMIMAGES = 0x0002;
inline constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x0040;
inline constexpr DWORD LVS_EX_TWOCLICKACTIVATE = 0x0080;
inline constexpr DWORD LVS_EX_UNDERLINEHOT = 0x0800;
inline constexpr DWORD LVS_EX_LABELTIP = 0x4000;

// Messages.
inline constexpr UINT LVM_FIRST = 0x1000;
// Message numbers are offsets from LVM_FIRST, so LVM_GETITEMTEXTA is 0x1000 + 45 = 0x102D. The
// gaps belong to messages not declared here; a new one must take its own standard offset, not the
// next free number.
inline constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
inline constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
inline constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
inline constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
inline constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
// The A suffix marks messages whose structures carry char text rather than wide text.
inline constexpr UINT LVM_GETITEMA = LVM_FIRST + 5;
inline constexpr UINT LVM_SETITEMA = LVM_FIRST + 6;
inline constexpr UINT LVM_INSERTITEMA = LVM_FIRST + 7;
inline constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
inline constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
inline constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
inline constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
inline constexpr UINT LVM_GETSTRINGWIDTHA = LVM_FIRST + 17;
inline constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
inline constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
inline constexpr UINT LVM_SCROLL = LVM_FIRST + 20;
inline constexpr UINT LVM_GETCOLUMNA = LVM_FIRST + 25;
inline constexpr UINT LVM_SETCOLUMNA = LVM_FIRST + 26;
inline constexpr UINT LVM_INSERTCOLUMNA = LVM_FIRST + 27;
inline constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
inline constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
inline constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
inline constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
inline constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
inline constexpr UINT LVM_GETCOUNTPERPAGE = LVM_FIRST + 40;
inline constexpr UINT LVM_GETORIGIN = LVM_FIRST + 41;
inline constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
inline constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
inline constexpr UINT LVM_GETITEMTEXTA = LVM_FIRST + 45;
inline constexpr UINT LVM_SETITEMCOUNT = LVM_FIRST + 47;
inline constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
inline constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
inline constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
inline constexpr UINT LVM_GETSUBITEMRECT = LVM_FIRST + 56;
inline constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
inline constexpr UINT LVM_SETCOLUMNORDERARRAY = LVM_FIRST + 58;
inline constexpr UINT LVM_GETCOLUMNORDERARRAY = LVM_FIRST + 59;
inline constexpr UINT LVM_SETHOTITEM = LVM_FIRST + 60;
inline constexpr UINT LVM_GETHOTITEM = LVM_FIRST + 61;

// Notification codes count down from a negative base stored as unsigned. The wrap is well defined:
// LVN_ITEMCHANGED is -101, held as 0xFFFFFF9B. Compare codes as UINT, because a plain negative int
// invites sign-compare mistakes.
inline constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
inline constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
inline constexpr UINT LVN_COLUMNCLICK = LVN_FIRST - 8;
inline constexpr UINT LVN_ODCACHEHINT = LVN_FIRST - 13;
inline constexpr UINT LVN_GETDISPINFOA = LVN_FIRST - 50;

// The LVIF_ bits go into LVITEMA::mask and say which fields of the structure take part; a field
// without its bit is to be ignored.
inline constexpr UINT LVIF_TEXT = 0x1;
inline constexpr UINT LVIF_IMAGE = 0x2;
inline constexpr UINT LVIF_PARAM = 0x4;
inline constexpr UINT LVIF_STATE = 0x8;
inline constexpr UINT LVIS_FOCUSED = 0x1;
inline constexpr UINT LVIS_SELECTED = 0x2;
// Bits 12 to 15 of the state hold a number, not four flags: state image 2 is stored as 2 << 12 =
// 0x2000. Mask first, then shift right by 12 to read it.
inline constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
// Zero means no filter, so LVNI_ALL can't be tested for with a bitwise and.
inline constexpr int LVNI_ALL = 0x0;
inline constexpr int LVNI_FOCUSED = 0x1;
inline constexpr int LVNI_SELECTED = 0x2;
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
inline constexpr int LVIR_SELECTBOUNDS = 3;
inline constexpr UINT LVHT_NOWHERE = 0x1;
inline constexpr UINT LVHT_ONITEMICON = 0x2;
inline constexpr UINT LVHT_ONITEMLABEL = 0x4;
inline constexpr UINT LVHT_ONITEMSTATEICON = 0x8;
// The union of the three item parts above: 0x2 | 0x4 | 0x8 = 0xE.
inline constexpr UINT LVHT_ONITEM = 0xE;
// Same bit as LVHT_ONITEMSTATEICON, and so also inside LVHT_ONITEM. The flags alone can't tell a
// point above the rows from one on a state icon; look at the item index too.
inline constexpr UINT LVHT_ABOVE = 0x8;
inline constexpr UINT LVHT_BELOW = 0x10;

// The LVCF_ bits do for LVCOLUMNA::mask what LVIF_ does for items.
inline constexpr UINT LVCF_FMT = 0x1;
inline constexpr UINT LVCF_WIDTH = 0x2;
inline constexpr UINT LVCF_TEXT = 0x4;
inline constexpr UINT LVCF_SUBITEM = 0x8;
inline constexpr UINT LVCF_IMAGE = 0x10;
inline constexpr UINT LVCF_ORDER = 0x20;
inline constexpr int LVCFMT_LEFT = 0x0;
inline constexpr int LVCFMT_RIGHT = 0x1;
inline constexpr int LVCFMT_CENTER = 0x2;
// Alignment is a two-bit value, so compare the masked format for equality: (fmt &
// LVCFMT_JUSTIFYMASK) == LVCFMT_LEFT works, while fmt & LVCFMT_LEFT is zero whatever the
// alignment.
inline constexpr int LVCFMT_JUSTIFYMASK = 0x3;

// Used for both reading and writing an item. The caller fills in mask and the indexes first, and
// the text buffer stays the caller's.
struct LVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  // Names the state bits that take part. With state 0x2 and stateMask 0x3 an item becomes selected
  // and loses the focus; with stateMask 0x2 its focus is left as it was.
  UINT stateMask;
  char* pszText;
  // Capacity of pszText in characters when text is being fetched, counting the terminating zero.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
};
typedef LVITEMA LVITEM;

struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  char* pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  // Position on screen from the left, which differs from the column's index once columns have been
  // rearranged.
  int iOrder;
};
typedef LVCOLUMNA LVCOLUMN;

// The caller sets pt, in client coordinates; the other fields are the answer.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};

// The header must stay the first member: WM_NOTIFY passes an NMHDR pointer, and the receiver casts
// it to the full type after reading the code. The same holds for the other NM structures here.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
// Repeats the fields of NMLISTVIEW in the same order and adds the key flags at the end, so code
// reading only the shared fields sees the same layout.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};
// A request as well as an answer: item.mask and the indexes say what is wanted, and the parent
// writes the result into the same item before it returns.
struct NMLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
};
typedef NMLVDISPINFOA NMLVDISPINFO;
// Both ends are included, so 10 to 19 announces ten rows.
struct NMLVCACHEHINT {
  NMHDR hdr;
  int iFrom;
  int iTo;
};

// The general custom-draw part comes first, so one pointer serves as either type. The parent may
// change the two colours in place; iSubItem has meaning in the sub-item stages.
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
};

// Header control.
inline constexpr UINT HDM_FIRST = 0x1200;
inline constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
inline constexpr UINT HDM_GETITEMA = HDM_FIRST + 3;
inline constexpr UINT HDM_SETITEMA = HDM_FIRST + 4;
inline constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
inline constexpr UINT HDM_SETIMAGELIST = HDM_FIRST + 8;
inline constexpr UINT HDM_GETIMAGELIST = HDM_FIRST + 9;
inline constexpr UINT HDN_FIRST = static_cast<UINT>(-300);
// Narrow and wide forms have different codes, -305 here and -325 for the W form, so a handler for
// one doesn't receive the other.
inline constexpr UINT HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5;
inline constexpr UINT HDN_BEGINTRACKW = HDN_FIRST - 26;
inline constexpr UINT HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25;
inline constexpr UINT HDI_WIDTH = 0x1;
inline constexpr UINT HDI_TEXT = 0x2;
inline constexpr UINT HDI_FORMAT = 0x4;
inline constexpr UINT HDI_BITMAP = 0x10;
inline constexpr UINT HDI_IMAGE = 0x20;
inline constexpr int HDF_LEFT = 0x0;
inline constexpr int HDF_RIGHT = 0x1;
inline constexpr int HDF_CENTER = 0x2;
inline constexpr int HDF_JUSTIFYMASK = 0x3;
// The sort arrows lie outside HDF_JUSTIFYMASK and share fmt with alignment and content flags. To
// change an arrow, read fmt, clear both sort bits, set one and write it back; writing the arrow
// bit alone would drop the rest.
inline constexpr int HDF_SORTDOWN = 0x200;
inline constexpr int HDF_SORTUP = 0x400;
inline constexpr int HDF_IMAGE = 0x800;
inline constexpr int HDF_BITMAP_ON_RIGHT = 0x1000;
inline constexpr int HDF_BITMAP = 0x2000;
inline constexpr int HDF_STRING = 0x4000;
// As with the list structures, mask selects the fields in use; cxy is the width under HDI_WIDTH.
struct HDITEMA {
  UINT mask;
  int cxy;
  char* pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
typedef HDITEMA HDITEM;
struct NMHEADERA {
  NMHDR hdr;
  int iItem;
  int iButton;
  HDITEMA* pitem;
};

class CHeaderCtrl : public CWnd {
 public:
  int GetItemCount() const;
  BOOL GetItem(int index, HDITEM* item) const;
  BOOL SetItem(int index, HDITEM* item);
  BOOL GetItemRect(int index, RECT* rect) const;
  CImageList* SetImageList(CImageList* list);
  CImageList* GetImageList() const;

 protected:
  // Default() passes on the message now being handled, so this is meaningful only during WM_PAINT
  // dispatch. The map entry gives derived headers a handler to replace.
  void OnPaint() { Default(); }
  DECLARE_MESSAGE_MAP()
};

// Declared at global scope because the friend declaration in CListCtrl names ::ListHeader, and a
// qualified friend name must already be known.
class ListHeader;

class CListCtrl : public CWnd {
 public:
  CListCtrl();
  ~CListCtrl() override;
  DECLARE_DYNAMIC(CListCtrl)

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The usual operations, each one message to the window.
  DWORD SetExtendedStyle(DWORD style);
  DWORD GetExtendedStyle();
  // By the MFC convention, -1 for width or subItem means the value isn't given.
  int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  int InsertColumn(int column, const LVCOLUMN* column_);
  BOOL DeleteColumn(int column);
  BOOL GetColumn(int column, LVCOLUMN* info);
  BOOL SetColumn(int column, const LVCOLUMN* info);
  int GetColumnWidth(int column);
  BOOL SetColumnWidth(int column, int width);
  // orders holds count column indexes from left to right: {2, 0, 1} shows column 2 first. It needs
  // room for count entries.
  BOOL SetColumnOrderArray(int count, int* orders);
  void SetItemCount(int count);
  // The flags are accepted for source compatibility and have no effect; the cast silences the
  // unused-parameter warning.
  void SetItemCountEx(int count, DWORD flags = 0) { (void)flags; SetItemCount(count); }
  int GetItemCount();
  int InsertItem(int item, const char* text);
  BOOL SetItemText(int item, int subItem, const char* text);
  std::string GetItemText(int item, int subItem);
  BOOL DeleteItem(int item);
  BOOL DeleteAllItems();
  BOOL SetItemState(int item, UINT state, UINT mask);
  UINT GetItemState(int item, UINT mask);
  BOOL GetCheck(int item);
  BOOL SetCheck(int item, BOOL check = TRUE);
  // The search starts after the given item, so pass -1 to include row 0 and then each result to
  // walk on, until -1 comes back.
  int GetNextItem(int item, int flags);
  int GetSelectedCount();
  int GetTopIndex();
  int GetCountPerPage();
  int GetHotItem();
  int SetHotItem(int item);
  BOOL GetItemRect(int item, RECT* rect, UINT code);
  BOOL GetSubItemRect(int item, int subItem, int code, RECT* rect);
  int HitTest(LVHITTESTINFO* info);
  int SubItemHitTest(LVHITTESTINFO* info);
  int GetStringWidth(const char* text);
  BOOL EnsureVisible(int item, BOOL partialOK);
  CImageList* SetImageList(CImageList* list, int which);
  CImageList* GetImageList(int which);
  COLORREF GetBkColor();
  BOOL SetBkColor(COLORREF colour);
  CHeaderCtrl* GetHeaderCtrl();
  BOOL Scroll(SIZE size);

 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
  // Paints by WM_PAINT (the list view's own painting is its DefWindowProc).
  void OnPaint() { Default(); }
  DECLARE_MESSAGE_MAP()

 private:
  // Only declared here, which keeps the implementation out of every includer. Being private, it
  // needs the friend line below for ListHeader to reach it.
  struct Engine;
  friend class ::ListHeader;
  // A raw pointer, so nothing is released automatically when the control goes away.
  Engine* engine_;
};
