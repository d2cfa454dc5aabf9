// CListCtrlEx: the program's owner-data report list whose cells its parent
// describes one at a time (WM_LIST_GETCELLINFO with a ListCellInfo), with
// clicks on cells reported back (WM_LIST_CHECKCHANGED with a
// CellCheckNotify), a sort state shown by arrows in the header, an optional
// shade on the sorted column, and columns that can be taken out of view
// while the owner keeps addressing them by the numbers it inserted them
// under (logical columns; the list view sees shown indices).
#pragma once

#include <memory>
#include <vector>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/drawing/image_list.h"
#include "platform/afx/controls/list_view.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/windows/runtime_class.h"
#include "utility/shell/controls/theme_library.h"
#include "utility/shell/app/tamsoview_resources.h"

// The work is split between a window class and a helper it owns. CListCtrlEx receives the messages
// and notifications and hands column, hit-test and erase messages straight to CListCtrlExImpl,
// which holds the columns, the sort settings and the hot row and reaches the window again through
// m_pList. For a cell, QueryCellInfo yields a ListCellInfo, and the colour and geometry helpers
// take that record as their input. Column numbers have to be converted wherever the owner's
// numbering meets the list view's.
inline constexpr COLORREF kDefaultColour = 0xFF000000;  // the system colour of the rule
// RGB() leaves the top byte zero, so neither marker can equal a colour made with it: black is
// 0x00000000 and white is 0x00FFFFFF.
inline constexpr COLORREF kNoPaint = 0xFFFFFFFF;        // a background that is not painted

// The description of one cell, reset before every query and filled by the
// parent.
struct ListCellInfo {
  CString m_strText;
  bool m_bNoHighlight;
  bool m_bBold;
  bool m_bItalic;
  UINT m_nFormat;
  CString m_strFaceName;
  int m_nImage;
  // The struct has no destructor that frees this, so the list is borrowed and must stay alive
  // while the cell is being drawn.
  CImageList* m_pImageList;
  bool m_bImageNoHighlight;
  bool m_bCenterImage;
  int m_nSelectedImageStyle;
  UINT m_nCheckState;
  bool m_bCheckBox;
  bool m_bCenterCheckBox;
  bool m_bCheckBoxNoHighlight;
  COLORREF m_crText;
  COLORREF m_crBack;
  COLORREF m_crSelText;
  COLORREF m_crSelBack;
  COLORREF m_crSelBackInactive;
  int m_nRow;
  int m_nColumn;
  bool m_bSelected;
  bool m_bHot;

  // The plain fields have no initial values of their own, so a newly added field must also be set
  // in Reset or it carries over from the previous cell.
  ListCellInfo() { Reset(); }
  void Reset();
  int GetRow() const { return m_nRow; }
  int GetColumn() const { return m_nColumn; }
};

struct CellCheckNotify {
  int m_nRow;
  int m_nColumn;
  bool m_bOnImage;
  bool m_bOnCheckBox;
};

// One logical column.
struct ListColumn {
  bool enabled = true;
  bool hideable = false;
  bool shown = true;
  // A list view keeps no width or position for a column it no longer has, so both must be held
  // here if the column is to come back as it was.
  int width = 0;
  int order = 0;
  // Its pszText is a bare pointer, and changing text can move the characters, so the pointer has
  // to be set again after such a change.
  LVCOLUMNA column{};  // the caller's description (text owned below)
  std::string text;
  bool hasText = false;
};

class CListCtrlEx;

class CListCtrlExImpl {
 public:
  explicit CListCtrlExImpl(CListCtrlEx* list);
  // Virtual because the owning unique_ptr deletes through this base type, and QueryCellInfo
  // invites derived classes.
  virtual ~CListCtrlExImpl();
  CListCtrlExImpl(const CListCtrlExImpl&) = delete;
  CListCtrlExImpl& operator=(const CListCtrlExImpl&) = delete;

  // Treat the answer as good only until the next query, since the record is reset each time; copy
  // what must outlast it.
  virtual ListCellInfo* QueryCellInfo(int nRow, int nColumn);

  void SetSortArrows(BOOL bShow, int nSortColumn);
  void SetSortColumn(int nSortColumn);
  void SetSortColumnShading(BOOL bShade, int nSortColumn);
  void SetColumnHideable(int nColumn, BOOL bHideable);
  void ShowColumn(int nColumn, BOOL bShow);
  void EnableColumn(int nColumn, BOOL bEnable);
  void SetThemeLibrary(CThemeLibrary* library) { m_pThemeLibrary = library; }
  void InvalidateCheckBoxes(int nFirstRow, int nLastRow, int nColumn, BOOL bErase) {
    InvalidateCellPart(nFirstRow, nLastRow, nColumn, 1, bErase);
  }
  void InvalidateCellPart(int nFirstRow, int nLastRow, int nColumn, int nPart, BOOL bErase);
  int GetFirstCheckedItemPosition();
  // Start with the value from GetFirstCheckedItemPosition and pass the same variable back on each
  // call; it is taken by reference so that the call can move it on.
  int GetNextCheckedItem(int& position);

  // Column numbering.
  int GetShownIndex(int logical) const;
  // With logical columns 0 to 3 and column 1 out of view, shown index 2 is logical column 3.
  // Indices reported by the list view need this step before they are used on m_columns.
  int GetLogicalColumn(int shown) const;
  // An order is a place from left to right, not a column index; the two differ once columns have
  // been rearranged.
  int GetShownOrder(int order) const;

  // Colour rules (part: 0 text, 1 image area, 2 check-box area).
  COLORREF BackgroundOf(const ListCellInfo& info, int part, bool highlighted) const;
  COLORREF TextColourOf(const ListCellInfo& info, bool forceHighlight) const;
  bool HasFocus() const;

  // Cell geometry from a cell query's answer; false for a part the cell
  // does not have.
  bool CheckBoxRect(const ListCellInfo& info, const RECT& cell, RECT* exact, RECT* area) const;
  bool ImageRect(const ListCellInfo& info, const RECT& cell, RECT* exact, RECT* area) const;
  void TextRect(const ListCellInfo& info, const RECT& cell, RECT* text) const;

  int m_nNoSortColumn = -1;
  int m_nBitmapColumn = -1;
  // Each column has its own heap block, so its address, and any pointer into its text, survives
  // growth of the vector.
  std::vector<std::unique_ptr<ListColumn>> m_columns;
  BOOL m_bSortArrows = FALSE;
  BOOL m_bShadeSortColumn = FALSE;
  CImageList m_arrowImages;
  // These two are positions in m_arrowImages, so the up arrow must be added to that list before
  // the down arrow.
  int m_nArrowUpImage = 0;
  int m_nArrowDownImage = 1;
  COLORREF m_crSortColumnShade = 0xFFFFFF;
  int m_nSortColumn = 0;
  DWORD m_dwExStyle = 0;
  ListCellInfo* m_pCellInfo;
  // Null until SetThemeLibrary is called, which merely stores the pointer; the library must
  // outlive its use here.
  CThemeLibrary* m_pThemeLibrary = nullptr;
  CListCtrlEx* m_pList;

 private:
  friend class CListCtrlEx;
  void UpdateHeaderArrows();
  void CreateArrowImages();
  void SetHeaderJustification(int format);
  void RemoveColumn(int logical);
  void RestoreColumn(int logical);
  void MoveColumnOrder(int logical, int newOrder);
  void DrawCell(CDC* dc, int row, int column);
  // Takes the list view's own index, so a logical column must go through GetShownIndex first.
  bool CellRect(int row, int shown, RECT* cell);
  bool PartRect(int row, int shown, int part, RECT* rect);
  void TextFitRect(int row, int sub, RECT* rect);
  void StateIconRect(int row, RECT* rect);
  void UpdateHotRow(const LVHITTESTINFO& hit);
  // Messages.
  LRESULT OnInsertColumn(WPARAM wParam, LPARAM lParam);
  LRESULT OnDeleteColumn(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetColumn(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetColumn(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetColumnWidth(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetColumnWidth(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetColumnOrderArray(WPARAM wParam, LPARAM lParam);
  LRESULT OnHitTest(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetSubItemRect(WPARAM wParam, LPARAM lParam);
  BOOL OnEraseBackground(CDC* dc);

  int inset_ = 4;
  bool insetMeasured_ = false;
  // Rows count from 0, so -1 means that no row is hot.
  int hotRow_ = -1;
  HCURSOR normalCursor_ = nullptr;
  HCURSOR hotCursor_ = nullptr;
  CBitmap arrowUp_;
  CBitmap arrowDown_;
};

class CListCtrlEx : public CListCtrl {
 public:
  CListCtrlEx();
  ~CListCtrlEx() override;
  DECLARE_DYNAMIC(CListCtrlEx)

  CListCtrlExImpl& Impl() { return *m_pImpl; }

 protected:
  // The header is a child window of the list view, so its notifications arrive here and not at the
  // list's parent.
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  friend class CListCtrlExImpl;
  // The inline handlers and Impl() use this without a null test, so it must be set before the
  // first message arrives and last until the final one.
  std::unique_ptr<CListCtrlExImpl> m_pImpl;

  LRESULT OnDeleteAllItems(WPARAM, LPARAM);
  LRESULT OnDeleteColumn(WPARAM w, LPARAM l) { return m_pImpl->OnDeleteColumn(w, l); }
  LRESULT OnDeleteItem(WPARAM, LPARAM);
  LRESULT OnGetColumn(WPARAM w, LPARAM l) { return m_pImpl->OnGetColumn(w, l); }
  LRESULT OnGetColumnWidth(WPARAM w, LPARAM l) { return m_pImpl->OnGetColumnWidth(w, l); }
  LRESULT OnInsertColumn(WPARAM w, LPARAM l) { return m_pImpl->OnInsertColumn(w, l); }
  LRESULT OnSetColumn(WPARAM w, LPARAM l) { return m_pImpl->OnSetColumn(w, l); }
  LRESULT OnSetColumnWidth(WPARAM w, LPARAM l) { return m_pImpl->OnSetColumnWidth(w, l); }
  LRESULT OnSetColumnOrderArray(WPARAM w, LPARAM l) { return m_pImpl->OnSetColumnOrderArray(w, l); }
  // Answers from the stored copy without asking the control, so a style change that bypasses
  // m_dwExStyle would not be seen by callers.
  LRESULT OnGetExtendedStyle(WPARAM, LPARAM) { return static_cast<LRESULT>(m_pImpl->m_dwExStyle); }
  LRESULT OnSetExtendedStyle(WPARAM, LPARAM);
  LRESULT OnGetItemRect(WPARAM, LPARAM);
  LRESULT OnGetSubItemRect(WPARAM w, LPARAM l) { return m_pImpl->OnGetSubItemRect(w, l); }
  LRESULT OnHitTest(WPARAM w, LPARAM l) { return m_pImpl->OnHitTest(w, l); }
  LRESULT OnSetImageList(WPARAM, LPARAM);
  void OnCustomDraw(NMHDR* header, LRESULT* result);
  BOOL OnClick(NMHDR* header, LRESULT* result);
  BOOL OnColumnClick(NMHDR* header, LRESULT* result);
  void OnGetDispInfo(NMHDR* header, LRESULT* result);
  BOOL OnCacheHint(NMHDR* header, LRESULT* result);
  LRESULT OnContextMenu(WPARAM, LPARAM) { return Default(); }
  LRESULT OnDestroyMessage(WPARAM, LPARAM);
  BOOL OnEraseBkgnd(CDC* dc) { return m_pImpl->OnEraseBackground(dc); }
  LRESULT OnHScroll(WPARAM, LPARAM);
  LRESULT OnKeyDown(WPARAM, LPARAM);
  LRESULT OnKeyUp(WPARAM, LPARAM) { return Default(); }
  LRESULT OnKillFocus(WPARAM, LPARAM);
  LRESULT OnSetFocus(WPARAM, LPARAM);
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  LRESULT OnLButtonDblClk(WPARAM, LPARAM);
  LRESULT OnLButtonUp(WPARAM, LPARAM);
  LRESULT OnSysColorChange(WPARAM, LPARAM);
  // A handler declared above is called only if the message map in the implementation has an entry
  // for it, so a new handler needs both.
  DECLARE_MESSAGE_MAP()
};
