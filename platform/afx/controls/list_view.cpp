// The report list view and its header; see list_view.h.
#include "platform/afx/controls/list_view.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/afx/drawing/gdi_internal.h"

namespace {

// Keeps the state of a report list view and its header in one engine and answers the window
// messages of both from it. The public list calls become messages, which arrive at DefWindowProc
// and go on to Engine::Handle; what that leaves unhandled falls through to CWnd. Cell contents
// come from stored items, or from the parent by notification when the list has owner data.
// Painting, hit testing and the rectangle queries share one set of geometry helpers, so they agree
// on where a cell lies. The header window works on the same column records, so dragging a divider
// resizes the list's column directly.
constexpr int kStateImageWidth = 16;  // the check-box state images
constexpr int kDividerSlop = 3;       // pixels either side of a divider that grab it

// One column, shared by the list and the header. The list's fmt and the header's headerFmt are
// kept apart because column 0 may be given one alignment and still show a left-aligned heading.
struct Column {
  int fmt = LVCFMT_LEFT;
  // Width in pixels; the code that sets it keeps it at zero or more.
  int cx = 0;
  std::string text;
  int image = -1;
  int headerFmt = HDF_STRING;
  int headerImage = -1;
  HBITMAP headerBitmap = nullptr;  // drawn with HDF_BITMAP; the caller's, not owned
};

// One stored row. texts is indexed by column, not by display position, and may be shorter than the
// column count; a missing entry reads as empty text.
struct Item {
  std::vector<std::string> texts;
  int image = -1;
  LPARAM param = 0;
};

// Copies with truncation. size counts the terminator, so "hello" into a buffer of 4 gives "hel"
// and a zero byte. A null buffer or a size of zero or less is left untouched.
void CopyText(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

// The header: its own window, its messages answered from the list's columns.
class ListHeader : public CHeaderCtrl {
 public:
  explicit ListHeader(CListCtrl::Engine* engine) : engine_(engine) {}
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Not owned. The engine owns this header through a unique_ptr, so the pointer stays valid for
  // the header's life.
  CListCtrl::Engine* engine_;
  // Column whose divider is being dragged, or -1. trackStart_ and trackWidth_ have meaning only
  // while this is not -1.
  int tracking_ = -1;
  int trackStart_ = 0;
  int trackWidth_ = 0;
  // Column where the button went down, or -1; a release counts as a click only over the same
  // column.
  int pressed_ = -1;
};

// The list's state and behaviour, created by the CListCtrl constructor and deleted by its
// destructor. It holds no window of its own apart from the header and reaches the list through the
// list pointer.
struct CListCtrl::Engine {
  CListCtrl* list;
  std::unique_ptr<ListHeader> header;
  std::vector<Column> columns;
  // A permutation of 0 to Columns() - 1. ColumnLeft and the paint loops index columns with these
  // values unchecked, so inserting or deleting a column must renumber it in the same step.
  std::vector<int> order;  // display position -> column
  // Number of rows shown. With owner data this is all the list knows of its rows, and items stays
  // empty.
  int count = 0;
  std::vector<Item> items;          // lists without owner data
  // Sparse: a row without an entry has state 0. The keys are row numbers, so inserting or deleting
  // a row has to shift them.
  std::map<int, UINT> states;       // row -> LVIS_ state bits
  DWORD exStyle = 0;
  COLORREF background = GetSysColor(COLOR_WINDOW);
  HIMAGELIST smallImages = nullptr;
  HIMAGELIST stateImages = nullptr;
  HIMAGELIST normalImages = nullptr;
  HIMAGELIST headerImages = nullptr;
  int hot = -1;
  // First row shown below the header; vertical scrolling moves by whole rows.
  int top = 0;
  // Pixels of the columns hidden past the left edge. ColumnLeft subtracts it, which moves cells
  // and headings together.
  int scrollX = 0;
  bool focused = false;

  explicit Engine(CListCtrl* owner) : list(owner) {}

  bool OwnerData() const { return (list->GetStyle() & LVS_OWNERDATA) != 0; }
  int Columns() const { return static_cast<int>(columns.size()); }
  // Measured afresh from the list's current font, so row and header heights follow a font change
  // without any cached value to update.
  QFontMetrics Metrics() const {
    CFont* f = list->GetFont();
    return QFontMetrics(afx::QtFont(f != nullptr ? f->m_hObject : nullptr));
  }
  int HeaderHeight() const { return Metrics().height() + 6; }
  // The taller of text and small icon, plus spacing. Text 13 high with icons 16 high gives max(16,
  // 17) = 17. Without small images cy stays 0 and the text decides.
  int RowHeight() const {
    int cy = 0, cx = 0;
    if (smallImages != nullptr) ImageList_GetIconSize(smallImages, &cx, &cy);
    return std::max(Metrics().height() + 3, cy + 1);
  }
  RECT Client() const {
    RECT r;
    list->GetClientRect(&r);
    return r;
  }
  // Counts whole rows only. With a client bottom of 200, a header of 20 and rows of 17, 180 / 17
  // gives 10. A window shorter than its header gives 0 rather than a negative count.
  int PerPage() const {
    const RECT c = Client();
    return std::max(0, static_cast<int>(c.bottom - HeaderHeight()) / RowHeight());
  }
  // Adds up widths in display order until it meets the column. With widths 50, 60 and 70 for
  // columns 0, 1 and 2 and the order {2, 0, 1}, column 0 starts at 70 and column 1 at 120, less
  // scrollX. A column not in the order yields the right end of the last one.
  int ColumnLeft(int column) const {
    int x = -scrollX;
    for (int c : order) {
      if (c == column) return x;
      x += columns[static_cast<size_t>(c)].cx;
    }
    return x;
  }
  int TotalWidth() const {
    int w = 0;
    for (const Column& c : columns) w += c.cx;
    return w;
  }
  // Rows above top get a position higher than the header's lower edge, possibly negative; the
  // result is not clipped.
  int RowTop(int row) const { return HeaderHeight() + (row - top) * RowHeight(); }
  UINT State(int row) const {
    auto it = states.find(row);
    return it == states.end() ? 0 : it->second;
  }
  // Space kept at the left of column 0. The width of a state image list wins over the fixed
  // check-box width, and without either there is no gap.
  int StateWidth() const {
    int cx = 0, cy = 0;
    if (stateImages != nullptr && ImageList_GetIconSize(stateImages, &cx, &cy)) return cx;
    return (exStyle & LVS_EX_CHECKBOXES) ? kStateImageWidth : 0;
  }
  int IconWidth() const {
    int cx = 0, cy = 0;
    return smallImages != nullptr && ImageList_GetIconSize(smallImages, &cx, &cy) ? cx : 0;
  }

  // Notices go to the list's parent, with the list's control ID as wParam. Without a parent the
  // record is left as the caller filled it.
  void Notify(NMHDR* header) const {
    CWnd* parent = list->GetParent();
    if (parent != nullptr) parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
  }
  // Returns 0 without a parent, which equals CDRF_DODEFAULT, so Paint then does the default
  // drawing.
  LRESULT NotifyResult(NMHDR* header) const {
    CWnd* parent = list->GetParent();
    return parent != nullptr ? parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header)) : 0;
  }
  NMHDR Header(UINT code) const { return NMHDR{list->m_hWnd, static_cast<UINT_PTR>(list->GetDlgCtrlID()), code}; }

  // Geometry (the list view's own answers).
  bool SubItemRect(int row, int sub, int code, RECT* r) const {
    // The row is not checked against count, so callers with a row from outside must do that first.
    // On false the rectangle is not written.
    if (sub < 0 || sub >= Columns() || row < 0) return false;
    const int t = RowTop(row), b = t + RowHeight();
    const int l = ColumnLeft(sub), rr = l + columns[static_cast<size_t>(sub)].cx;
    if (code == LVIR_BOUNDS || code == LVIR_SELECTBOUNDS) {
      // Sub-item 0's bounds are the whole row.
      *r = sub == 0 ? RECT{-scrollX, t, -scrollX + TotalWidth(), b} : RECT{l, t, rr, b};
      return true;
    }
    // Column 0 is laid out as state image, icon, label. At left 0 and 100 wide, with a 16 pixel
    // state image and a 16 pixel icon, the icon spans 16 to 32 and the label 32 to 100.
    const int iconLeft = l + (sub == 0 ? StateWidth() : 0);
    // Other columns reserve icon space only under LVS_EX_SUBITEMIMAGES.
    const bool hasIcon = sub == 0 || (exStyle & LVS_EX_SUBITEMIMAGES);
    const int iconRight = iconLeft + (hasIcon ? IconWidth() : 0);
    // The icon's right edge and the label's left edge are held at the column's right edge, so in a
    // narrow column they do not run into the next one.
    if (code == LVIR_ICON) {
      *r = RECT{iconLeft, t, std::min(iconRight, rr), b};
      return true;
    }
    if (code == LVIR_LABEL) {
      *r = RECT{std::min(iconRight, rr), t, rr, b};
      return true;
    }
    return false;
  }

  // Fills info and returns the row, or -1 with LVHT_NOWHERE for a point over the header, outside
  // the client area, below the last row or beside the columns. The subItems flag decides whether
  // the column is reported.
  int HitTest(LVHITTESTINFO* info, bool subItems) const {
    info->iItem = -1;
    info->iSubItem = -1;
    const POINT p = info->pt;
    const RECT c = Client();
    if (p.y < HeaderHeight() || p.y >= c.bottom || p.x < 0 || p.x >= c.right) {
      info->flags = LVHT_NOWHERE;
      return -1;
    }
    // With top 5, a header of 20 and rows of 17, y = 60 gives 5 + 40 / 17 = row 7. The header
    // check above keeps the dividend from being negative.
    const int row = top + (p.y - HeaderHeight()) / RowHeight();
    if (row >= count) {
      info->flags = LVHT_NOWHERE;
      return -1;
    }
    int column = -1;
    // The right edge is exclusive, so neighbouring columns never both match and a column of width
    // 0 cannot be hit.
    for (int s = 0; s < Columns(); ++s) {
      const int l = ColumnLeft(s);
      if (p.x >= l && p.x < l + columns[static_cast<size_t>(s)].cx) column = s;
    }
    if (column < 0) {
      info->flags = LVHT_NOWHERE;
      return -1;
    }
    RECT icon, label;
    SubItemRect(row, column, LVIR_ICON, &icon);
    SubItemRect(row, column, LVIR_LABEL, &label);
    const int l = ColumnLeft(column);
    // A column without an icon has an empty icon rectangle, so the point falls through to the
    // label.
    if (column == 0 && p.x < l + StateWidth()) {
      info->flags = LVHT_ONITEMSTATEICON;
    } else if (PtInRect(&icon, p)) {
      info->flags = LVHT_ONITEMICON;
    } else {
      info->flags = LVHT_ONITEMLABEL;
    }
    info->iItem = row;
    // For a plain LVM_HITTEST iSubItem stays -1 even when a cell was found.
    if (subItems) info->iSubItem = column;
    return row;
  }

  // Replaces just the bits named in mask, for one row or, with row -1, for all rows. A selected
  // and focused row given state 0 and mask LVIS_SELECTED keeps its focus. Other rows out of range
  // are ignored, though the list is still repainted.
  void SetState(int row, UINT state, UINT mask) {
    auto apply = [&](int r) {
      // Creates the entry if the row had none. References into a std::map survive further
      // insertions, so s stays usable through the loop below.
      UINT& s = states[r];
      const UINT old = s;
      s = (s & ~mask) | (state & mask);
      // Focus belongs to one row at a time. The others lose the bit here without an
      // LVN_ITEMCHANGED of their own.
      if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
        for (auto& [other, st] : states)
          if (other != r) st &= ~LVIS_FOCUSED;
      // Setting bits that already hold sends nothing, so the parent hears of real changes only.
      // The notice carries the new state first, then the old one.
      if (s != old) {
        NMLISTVIEW n{Header(LVN_ITEMCHANGED), r, 0, s, old, LVIF_STATE, {0, 0}, 0};
        Notify(&n.hdr);
      }
    };
    if (row == -1) {
      for (int r = 0; r < count; ++r) apply(r);
    } else if (row >= 0 && row < count) {
      apply(row);
    }
    list->Invalidate(FALSE);
  }

  // What the list shows of a cell: its own item or the parent's answer.
  void DisplayInfo(int row, int sub, std::string* text, int* image) const {
    // Leaves text and image as they came in when there is nothing stored, so callers must start
    // with an empty string and -1. Stored items have one image, shown in column 0.
    if (!OwnerData()) {
      if (row >= 0 && row < static_cast<int>(items.size())) {
        const Item& item = items[static_cast<size_t>(row)];
        if (sub < static_cast<int>(item.texts.size())) *text = item.texts[static_cast<size_t>(sub)];
        if (sub == 0) *image = item.image;
      }
      return;
    }
    // The parent may write into this buffer or point pszText at its own string; both are read
    // below.
    char buffer[260] = {};
    NMLVDISPINFOA info{};
    info.hdr = Header(LVN_GETDISPINFOA);
    info.item.mask = LVIF_TEXT | LVIF_IMAGE;
    info.item.iItem = row;
    info.item.iSubItem = sub;
    info.item.pszText = buffer;
    info.item.cchTextMax = sizeof buffer;
    info.item.iImage = -1;
    Notify(&info.hdr);
    // The length is capped at the buffer size, so a reply that fills all 260 bytes without a
    // terminator is still read within bounds. The text is copied at once, leaving no dependence on
    // the parent's pointer.
    if (info.item.pszText != nullptr) *text = std::string(info.item.pszText, strnlen(info.item.pszText, sizeof buffer));
    *image = info.item.iImage;
  }

  // Draws one cell from geometry and DisplayInfo alone. With owner data this sends the parent one
  // LVN_GETDISPINFO for each cell drawn.
  void DrawDefaultCell(CDC& dc, int row, int sub) const {
    RECT cell;
    SubItemRect(row, sub, LVIR_BOUNDS, &cell);
    if (sub == 0) cell.right = cell.left + columns[0].cx;
    std::string text;
    int image = -1;
    DisplayInfo(row, sub, &text, &image);
    // Column 0 shows the selection, the others join in under LVS_EX_FULLROWSELECT. Without focus
    // the selection disappears unless LVS_SHOWSELALWAYS is set, and then it uses the button face
    // colour.
    const bool selected = (State(row) & LVIS_SELECTED) && (sub == 0 || (exStyle & LVS_EX_FULLROWSELECT)) &&
                          (focused || (list->GetStyle() & LVS_SHOWSELALWAYS));
    RECT label;
    SubItemRect(row, sub, LVIR_LABEL, &label);
    // Fills the label area only, so the icon keeps the plain background. It has to come before the
    // text, which is drawn transparently on top.
    if (selected) dc.FillSolidRect(&label, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    if (image >= 0 && smallImages != nullptr) {
      RECT icon;
      SubItemRect(row, sub, LVIR_ICON, &icon);
      CImageList::FromHandle(smallImages)->Draw(&dc, image, POINT{icon.left, icon.top}, ILD_TRANSPARENT);
    }
    dc.SetTextColor(GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    dc.SetBkMode(TRANSPARENT);
    label.left += 2;
    dc.DrawText(text, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }

  // Walks the custom draw stages: the whole control, then each visible row, then each cell. The
  // answer at one level decides whether the next level is announced and whether the default
  // drawing happens.
  void Paint() {
    CPaintDC dc(list);
    CFont* font = list->GetFont();
    CFont* oldFont = font != nullptr ? dc.SelectObject(font) : nullptr;
    // One record serves all stages. The header and device context stay the same, while stage,
    // rectangle and item fields are rewritten before the notices that use them.
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdr = Header(NM_CUSTOMDRAW);
    cd.nmcd.hdc = dc.m_hDC;
    cd.nmcd.rc = Client();
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    const LRESULT whole = NotifyResult(&cd.nmcd.hdr);
    // One row more than fits, to cover a partly visible one at the bottom. With top 5, 10 rows per
    // page and 100 rows, rows 5 to 15 are drawn.
    const int last = std::min(count, top + PerPage() + 1);
    for (int row = top; row < last; ++row) {
      LRESULT item = CDRF_DODEFAULT;
      RECT bounds;
      SubItemRect(row, 0, LVIR_BOUNDS, &bounds);
      // Rows are announced only if the parent asked for it at CDDS_PREPAINT; otherwise item stays
      // CDRF_DODEFAULT and the cells are drawn plainly.
      if (whole & CDRF_NOTIFYITEMDRAW) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        cd.nmcd.dwItemSpec = static_cast<ULONG_PTR>(row);
        cd.nmcd.rc = bounds;
        cd.nmcd.uItemState = State(row);
        cd.iSubItem = 0;
        item = NotifyResult(&cd.nmcd.hdr);
      }
      // Skipping a row skips its cells as well, including their sub-item notices.
      if (item & CDRF_SKIPDEFAULT) continue;
      // Cells are drawn from left to right as displayed, but iSubItem carries the column number,
      // not the position.
      for (int column : order) {
        LRESULT sub = CDRF_DODEFAULT;
        if (item & CDRF_NOTIFYSUBITEMDRAW) {
          cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
          cd.nmcd.dwItemSpec = static_cast<ULONG_PTR>(row);
          SubItemRect(row, column, LVIR_BOUNDS, &cd.nmcd.rc);
          cd.iSubItem = column;
          sub = NotifyResult(&cd.nmcd.hdr);
        }
        if (!(sub & CDRF_SKIPDEFAULT)) DrawDefaultCell(dc, row, column);
      }
    }
    // Comes after all rows, so what the parent draws now lies over them.
    if (whole & CDRF_NOTIFYPOSTPAINT) {
      cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
      cd.nmcd.rc = Client();
      Notify(&cd.nmcd.hdr);
    }
    // The old font goes back before dc is destroyed, so the list's font is not left selected in
    // it.
    if (oldFont != nullptr) dc.SelectObject(oldFont);
  }

  // Paints all headings into the header window. That window stays at x = 0, and ColumnLeft shifts
  // the headings by scrollX to keep them above their columns.
  void PaintHeader(CWnd* window) {
    CPaintDC dc(window);
    RECT all;
    window->GetClientRect(&all);
    dc.FillSolidRect(&all, GetSysColor(COLOR_BTNFACE));
    CFont* font = list->GetFont();
    CFont* oldFont = font != nullptr ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (int column : order) {
      const Column& c = columns[static_cast<size_t>(column)];
      RECT r{ColumnLeft(column), 0, ColumnLeft(column) + c.cx, all.bottom};
      RECT edge = r;
      // BF_ADJUST shrinks edge to the area inside the border, from which the text rectangle is
      // then cut.
      dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT | BF_ADJUST);
      RECT text = edge;
      InflateRect(&text, -4, 0);
      int cx = 0, cy = 0;
      // An image from the image list takes precedence; the bitmap is tried only if no such image
      // can be drawn.
      const bool image = (c.headerFmt & HDF_IMAGE) && c.headerImage >= 0 && headerImages != nullptr &&
                         ImageList_GetIconSize(headerImages, &cx, &cy);
      BITMAP picture{};
      CBitmap* bitmap = nullptr;
      CBitmap attached;
      // The CBitmap only borrows the caller's handle for this pass, to get at its size and select
      // it.
      if (!image && (c.headerFmt & HDF_BITMAP) && c.headerBitmap != nullptr && attached.Attach(c.headerBitmap)) {
        if (attached.GetBitmap(&picture) != 0) bitmap = &attached;
      }
      if (bitmap != nullptr) {
        // The bitmap as it is, centred when it stands alone.
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap* old = memory.SelectObject(bitmap);
        int x = (c.headerFmt & HDF_BITMAP_ON_RIGHT) ? text.right - picture.bmWidth : text.left;
        // Without text to stand beside, the bitmap is centred in the column: in a column from 0 to
        // 100, a width of 20 starts at 40.
        if (!(c.headerFmt & HDF_STRING) || c.text.empty()) x = (r.left + r.right - picture.bmWidth) / 2;
        const int y = (r.top + r.bottom - picture.bmHeight) / 2;
        dc.BitBlt(x, y, picture.bmWidth, picture.bmHeight, &memory, 0, 0, SRCCOPY);
        // The bitmap must be out of the memory context before that context ends and before the
        // handle is detached.
        memory.SelectObject(old);
        // Takes the picture and a 4 pixel gap out of the text area, on the side where the picture
        // sits.
        if (c.headerFmt & HDF_BITMAP_ON_RIGHT) text.right -= picture.bmWidth + 4;
        else text.left += picture.bmWidth + 4;
      }
      // Gives the handle back without deleting it, since the bitmap belongs to the caller. It must
      // stay on the path of every column, drawn or not.
      attached.Detach();
      if (image) {
        const int y = (r.top + r.bottom - cy) / 2;
        int x = (c.headerFmt & HDF_BITMAP_ON_RIGHT) ? text.right - cx : text.left;
        if (!(c.headerFmt & HDF_STRING) || c.text.empty()) x = (r.left + r.right - cx) / 2;
        CImageList::FromHandle(headerImages)->Draw(&dc, c.headerImage, POINT{x, y}, ILD_TRANSPARENT);
        if (c.headerFmt & HDF_BITMAP_ON_RIGHT) text.right -= cx + 4;
        else text.left += cx + 4;
      }
      if (c.headerFmt & HDF_STRING) {
        // Left alignment is the fallback for justification values other than centre and right.
        UINT align = DT_LEFT;
        if ((c.headerFmt & HDF_JUSTIFYMASK) == HDF_CENTER) align = DT_CENTER;
        if ((c.headerFmt & HDF_JUSTIFYMASK) == HDF_RIGHT) align = DT_RIGHT;
        dc.DrawText(c.text, &text, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      }
    }
    if (oldFont != nullptr) dc.SelectObject(oldFont);
  }

  // Fits the header to the client width and repaints it. Call it after changes to widths, order,
  // columns or scrollX, because the headings depend on them. Until Create has made the header it
  // does nothing.
  void Layout() {
    if (header == nullptr || header->GetWidget() == nullptr) return;
    const RECT c = Client();
    header->MoveWindow(0, 0, c.right, HeaderHeight());
    header->Invalidate(FALSE);
  }

  // Sent for clicks on empty space too, with iItem and iSubItem at -1.
  void Click(UINT code, POINT p) {
    LVHITTESTINFO hit{p, 0, -1, -1};
    HitTest(&hit, true);
    NMITEMACTIVATE n{};
    n.hdr = Header(code);
    n.iItem = hit.iItem;
    n.iSubItem = hit.iSubItem;
    n.ptAction = p;
    Notify(&n.hdr);
  }

  // Takes the focus, updates selection and check box, and reports the click last, so a handler of
  // NM_CLICK already sees the new state.
  void ButtonDown(POINT p) {
    LVHITTESTINFO hit{p, 0, -1, -1};
    const int row = HitTest(&hit, true);
    if (list != CWnd::GetFocus()) list->SetFocus();
    // A click that hits no row leaves the selection as it was.
    if (row >= 0) {
      if (list->GetStyle() & LVS_SINGLESEL) SetState(-1, 0, LVIS_SELECTED);
      else SetState(-1, 0, LVIS_SELECTED);
      // The selection was cleared from all rows just before, so clicking a row that was already
      // selected sends two LVN_ITEMCHANGED notices for it, one off and one on.
      SetState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      if ((exStyle & LVS_EX_CHECKBOXES) && hit.flags == LVHT_ONITEMSTATEICON) ToggleCheck(row);
    }
    Click(NM_CLICK, p);
  }

  // The check box is the state image index in bits 12 to 15: 1 is unchecked, 2 is checked. 0x2000
  // gives 2 and turns into 0x1000; index 0, a row never checked, turns into 2.
  void ToggleCheck(int row) {
    const UINT image = (State(row) & LVIS_STATEIMAGEMASK) >> 12;
    SetState(row, (image == 2 ? 1u : 2u) << 12, LVIS_STATEIMAGEMASK);
  }

  // Searches after start, so -1 begins at row 0. If both flags are given a row must satisfy both,
  // and with neither the next row is returned. The result is -1 at the end.
  int NextItem(int start, int flags) const {
    for (int r = start + 1; r < count; ++r) {
      const UINT s = State(r);
      if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
      if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
      return r;
    }
    return -1;
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
};

// Answers one message for the list. A message without a case sets handled to false, which tells
// the caller to pass it on; the return value then means nothing.
LRESULT CListCtrl::Engine::Handle(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  // Many messages carry a row or column in wParam. The cast back to int restores negative values
  // such as -1.
  const int n = static_cast<int>(wParam);
  switch (message) {
    case LVM_GETBKCOLOR: return static_cast<LRESULT>(background);
    case LVM_SETBKCOLOR:
      background = static_cast<COLORREF>(lParam);
      list->Invalidate(TRUE);
      return TRUE;
    case LVM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(n == LVSIL_SMALL ? smallImages : n == LVSIL_STATE ? stateImages : normalImages);
    case LVM_SETIMAGELIST: {
      // Values other than small and state select the normal list. The list only keeps the handle
      // and returns the previous one to the sender.
      HIMAGELIST* slot = n == LVSIL_SMALL ? &smallImages : n == LVSIL_STATE ? &stateImages : &normalImages;
      HIMAGELIST old = *slot;
      *slot = reinterpret_cast<HIMAGELIST>(lParam);
      list->Invalidate(TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT: return count;
    case LVM_SETITEMCOUNT:
      // States of rows past the new end are dropped, so they cannot come back or be counted as
      // selected if the list grows again. top is pulled back to the last row: from 40 to 9 when 10
      // rows remain.
      count = std::max(0, n);
      for (auto it = states.begin(); it != states.end();) it = it->first >= count ? states.erase(it) : std::next(it);
      if (top >= count) top = std::max(0, count - 1);
      list->Invalidate(TRUE);
      return TRUE;
    case LVM_INSERTITEMA: {
      const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      // With owner data the rows belong to the parent, so nothing can be inserted here.
      if (item == nullptr || OwnerData()) return -1;
      // An index past the end appends; the position actually used is returned.
      const int at = std::clamp(item->iItem, 0, count);
      Item fresh;
      // At least one text, so that texts[0] exists even before any column does.
      fresh.texts.resize(std::max<size_t>(1, columns.size()));
      if ((item->mask & LVIF_TEXT) && item->pszText != nullptr) fresh.texts[0] = item->pszText;
      if (item->mask & LVIF_IMAGE) fresh.image = item->iImage;
      if (item->mask & LVIF_PARAM) fresh.param = item->lParam;
      items.insert(items.begin() + at, fresh);
      std::map<int, UINT> moved;
      // States move with their rows. Inserting at 3 turns the keys 2, 3 and 5 into 2, 4 and 6. A
      // second map avoids overwriting entries not yet moved.
      for (auto [r, s] : states) moved[r >= at ? r + 1 : r] = s;
      states = moved;
      ++count;
      list->Invalidate(TRUE);
      return at;
    }
    case LVM_SETITEMA:
    case LVM_GETITEMA: {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      if (item == nullptr || item->iItem < 0 || item->iItem >= count) return FALSE;
      if (message == LVM_SETITEMA) {
        // State is kept by the list itself and so applies to owner data too; text, image and param
        // are stored only without it.
        if (item->mask & LVIF_STATE) SetState(item->iItem, item->state, item->stateMask);
        if (!OwnerData()) {
          Item& it = items[static_cast<size_t>(item->iItem)];
          // A row may have been inserted before later columns existed, so its texts grow when a
          // cell is first written.
          if (item->iSubItem >= static_cast<int>(it.texts.size())) it.texts.resize(static_cast<size_t>(item->iSubItem) + 1);
          if ((item->mask & LVIF_TEXT) && item->pszText != nullptr) it.texts[static_cast<size_t>(item->iSubItem)] = item->pszText;
          if (item->mask & LVIF_IMAGE) it.image = item->iImage;
          if (item->mask & LVIF_PARAM) it.param = item->lParam;
        }
        list->Invalidate(FALSE);
        return TRUE;
      }
      if (item->mask & LVIF_STATE) item->state = State(item->iItem) & item->stateMask;
      std::string text;
      int image = -1;
      // Text and image are fetched together, which costs an owner-data parent one request instead
      // of two.
      if (item->mask & (LVIF_TEXT | LVIF_IMAGE)) DisplayInfo(item->iItem, item->iSubItem, &text, &image);
      if (item->mask & LVIF_TEXT) CopyText(text, item->pszText, item->cchTextMax);
      if (item->mask & LVIF_IMAGE) item->iImage = image;
      if (item->mask & LVIF_PARAM)
        item->lParam = OwnerData() ? 0 : items[static_cast<size_t>(item->iItem)].param;
      return TRUE;
    }
    case LVM_DELETEITEM:
      if (n < 0 || n >= count) return FALSE;
      if (!OwnerData()) items.erase(items.begin() + n);
      {
        std::map<int, UINT> moved;
        // The deleted row's state is dropped and later rows move up: deleting 3 turns the keys 2,
        // 3 and 5 into 2 and 4.
        for (auto [r, s] : states)
          if (r != n) moved[r > n ? r - 1 : r] = s;
        states = moved;
      }
      --count;
      list->Invalidate(TRUE);
      return TRUE;
    // Rows and their states go; the columns and scrollX stay.
    case LVM_DELETEALLITEMS:
      items.clear();
      states.clear();
      count = 0;
      top = 0;
      list->Invalidate(TRUE);
      return TRUE;
    case LVM_GETNEXTITEM: return NextItem(n, static_cast<int>(lParam));
    case LVM_GETSELECTEDCOUNT: {
      int selected = 0;
      // Counts over the state entries rather than the rows; rows without an entry are not
      // selected.
      for (auto [r, s] : states) selected += (s & LVIS_SELECTED) ? 1 : 0;
      return selected;
    }
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMA*>(lParam);
      if (item == nullptr) return FALSE;
      SetState(n, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: return static_cast<LRESULT>(State(n) & static_cast<UINT>(lParam));
    case LVM_GETITEMTEXTA: {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      if (item == nullptr) return 0;
      std::string text;
      int image = -1;
      DisplayInfo(n, item->iSubItem, &text, &image);
      CopyText(text, item->pszText, item->cchTextMax);
      // Returns the number of bytes copied without the terminator: a text of 10 with cchTextMax 4
      // gives 3.
      return static_cast<LRESULT>(std::min<size_t>(text.size(), item->cchTextMax > 0 ? item->cchTextMax - 1 : 0));
    }
    case LVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r == nullptr || n < 0 || n >= count || columns.empty()) return FALSE;
      // left holds the LVIR_ code on the way in and is passed by value before the rectangle is
      // overwritten.
      return SubItemRect(n, 0, r->left, r) ? TRUE : FALSE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r == nullptr || n < 0 || n >= count) return FALSE;
      // Here top holds the sub-item and left the LVIR_ code on the way in.
      return SubItemRect(n, r->top, r->left, r) ? TRUE : FALSE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      return info != nullptr ? HitTest(info, message == LVM_SUBITEMHITTEST) : -1;
    }
    case LVM_GETSTRINGWIDTHA: {
      const char* text = reinterpret_cast<const char*>(lParam);
      return text != nullptr ? Metrics().horizontalAdvance(QString::fromLocal8Bit(text)) : 0;
    }
    case LVM_ENSUREVISIBLE:
      // Scrolls no further than needed. With top 5 and 10 rows per page, row 30 moves top to 21,
      // so it becomes the last whole row; a row above top becomes the first.
      if (n < top) top = n;
      else if (n >= top + PerPage()) top = std::max(0, n - PerPage() + 1);
      list->Invalidate(TRUE);
      return TRUE;
    case LVM_SCROLL:
      // Horizontal movement is in pixels. Only the left end is limited.
      scrollX = std::max(0, scrollX + static_cast<int>(wParam));
      // Vertical movement also arrives in pixels but is cut to whole rows: 50 with rows of 17
      // moves by 2, and less than one row does not move. An empty list ends at 0.
      top = std::clamp(top + static_cast<int>(lParam) / std::max(1, RowHeight()), 0, std::max(0, count - 1));
      Layout();
      list->Invalidate(TRUE);
      return TRUE;
    case LVM_GETTOPINDEX: return top;
    case LVM_GETCOUNTPERPAGE: return PerPage();
    case LVM_GETORIGIN: {
      auto* p = reinterpret_cast<POINT*>(lParam);
      if (p != nullptr) *p = POINT{scrollX, 0};
      return TRUE;
    }
    case LVM_GETHOTITEM: return hot;
    case LVM_SETHOTITEM: {
      const int old = hot;
      hot = n;
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(exStyle);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = exStyle;
      // A zero mask means all bits, so the new style replaces the old one completely. With a mask
      // the bits outside it stay as they are.
      const DWORD mask = wParam == 0 ? 0xFFFFFFFF : static_cast<DWORD>(wParam);
      exStyle = (exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
      list->Invalidate(TRUE);
      return static_cast<LRESULT>(old);
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(header != nullptr ? header->m_hWnd : nullptr);
    case LVM_INSERTCOLUMNA: {
      const auto* c = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (c == nullptr || n < 0) return -1;
      const int at = std::min(n, Columns());
      Column fresh;
      if (c->mask & LVCF_FMT) fresh.fmt = c->fmt;
      if (c->mask & LVCF_WIDTH) fresh.cx = std::max(0, c->cx);
      if ((c->mask & LVCF_TEXT) && c->pszText != nullptr) fresh.text = c->pszText;
      if (c->mask & LVCF_IMAGE) fresh.image = c->iImage;
      // The list view always shows column 0 left-aligned.
      fresh.headerFmt = HDF_STRING | (at == 0 ? HDF_LEFT : (fresh.fmt & LVCFMT_JUSTIFYMASK));
      columns.insert(columns.begin() + at, fresh);
      // Existing columns are renumbered before the new one is added, or its number would appear
      // twice. Inserting at 1 into the order {1, 0} gives {2, 0} and then {2, 1, 0}.
      for (int& o : order)
        if (o >= at) ++o;
      int position = static_cast<int>(order.size());
      // Without an explicit order the column's display position is its own index.
      if (c->mask & LVCF_ORDER) position = std::clamp(c->iOrder, 0, static_cast<int>(order.size()));
      else position = std::min(at, static_cast<int>(order.size()));
      order.insert(order.begin() + position, at);
      // Cells shift along with their columns. Rows whose texts end before the new column need no
      // change, since missing texts read as empty.
      for (Item& item : items)
        if (at < static_cast<int>(item.texts.size())) item.texts.insert(item.texts.begin() + at, std::string());
      Layout();
      list->Invalidate(TRUE);
      return at;
    }
    case LVM_DELETECOLUMN: {
      if (n < 0 || n >= Columns()) return FALSE;
      columns.erase(columns.begin() + n);
      // The number leaves the order first and the higher ones then close the gap: deleting 0 from
      // {2, 0, 1} gives {2, 1} and then {1, 0}.
      order.erase(std::find(order.begin(), order.end(), n));
      for (int& o : order)
        if (o > n) --o;
      for (Item& item : items)
        if (n < static_cast<int>(item.texts.size())) item.texts.erase(item.texts.begin() + n);
      Layout();
      list->Invalidate(TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNA: {
      auto* c = reinterpret_cast<LVCOLUMNA*>(lParam);
      if (c == nullptr || n < 0 || n >= Columns()) return FALSE;
      const Column& col = columns[static_cast<size_t>(n)];
      if (c->mask & LVCF_FMT) c->fmt = col.fmt;
      if (c->mask & LVCF_WIDTH) c->cx = col.cx;
      if (c->mask & LVCF_TEXT) CopyText(col.text, c->pszText, c->cchTextMax);
      if (c->mask & LVCF_SUBITEM) c->iSubItem = n;
      if (c->mask & LVCF_IMAGE) c->iImage = col.image;
      // The position is found by searching the order, which contains each column once.
      if (c->mask & LVCF_ORDER)
        c->iOrder = static_cast<int>(std::find(order.begin(), order.end(), n) - order.begin());
      return TRUE;
    }
    case LVM_SETCOLUMNA: {
      const auto* c = reinterpret_cast<const LVCOLUMNA*>(lParam);
      if (c == nullptr || n < 0 || n >= Columns()) return FALSE;
      Column& col = columns[static_cast<size_t>(n)];
      if (c->mask & LVCF_FMT) {
        col.fmt = c->fmt;
        // Swaps only the justification bits, keeping image and text flags set through the header.
        // Column 0 stores the format but its heading stays left-aligned.
        if (n != 0) col.headerFmt = (col.headerFmt & ~HDF_JUSTIFYMASK) | (c->fmt & LVCFMT_JUSTIFYMASK);
      }
      if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
      if ((c->mask & LVCF_TEXT) && c->pszText != nullptr) col.text = c->pszText;
      if (c->mask & LVCF_IMAGE) col.image = c->iImage;
      if (c->mask & LVCF_ORDER) {
        // Removed first, so the new position counts among the remaining columns: moving 0 to
        // position 2 in {0, 1, 2} gives {1, 2} and then {1, 2, 0}.
        order.erase(std::find(order.begin(), order.end(), n));
        order.insert(order.begin() + std::clamp(c->iOrder, 0, static_cast<int>(order.size())), n);
      }
      Layout();
      list->Invalidate(TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return n >= 0 && n < Columns() ? columns[static_cast<size_t>(n)].cx : 0;
    case LVM_SETCOLUMNWIDTH:
      if (n < 0 || n >= Columns()) return FALSE;
      // The width is a signed 16-bit value in the low word; a negative one becomes 0.
      columns[static_cast<size_t>(n)].cx = std::max(0, static_cast<int>(static_cast<int16_t>(LOWORD(lParam))));
      Layout();
      list->Invalidate(TRUE);
      return TRUE;
    case LVM_SETCOLUMNORDERARRAY: {
      const auto* orders = reinterpret_cast<const int*>(lParam);
      if (orders == nullptr || n != Columns()) return FALSE;
      std::vector<int> fresh(orders, orders + n);
      // Sorting must give exactly 0, 1, 2 and so on. {0, 2, 2} is refused and the old order stays,
      // which protects the permutation the drawing code relies on.
      std::vector<int> sorted = fresh;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < n; ++i)
        if (sorted[static_cast<size_t>(i)] != i) return FALSE;
      order = fresh;
      Layout();
      list->Invalidate(TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNORDERARRAY: {
      auto* orders = reinterpret_cast<int*>(lParam);
      // The sender's array must have room for all columns; a larger n is accepted and the rest of
      // the array is left alone.
      if (orders == nullptr || n < Columns()) return FALSE;
      std::copy(order.begin(), order.end(), orders);
      return TRUE;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND: {
      CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
      RECT box;
      dc->GetClipBox(&box);
      dc->FillSolidRect(&box, background);
      return TRUE;
    }
    case WM_SIZE:
      Layout();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      focused = message == WM_SETFOCUS;
      list->Invalidate(FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      // The signed casts keep coordinates left of or above the window negative instead of turning
      // them into large numbers.
      ButtonDown(POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
      return 0;
    case WM_LBUTTONDBLCLK:
      Click(NM_DBLCLK, POINT{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))});
      return 0;
    case WM_KEYDOWN: {
      const int focus = NextItem(-1, LVNI_FOCUSED);
      if (wParam == 0x20 && (exStyle & LVS_EX_CHECKBOXES) && focus >= 0) {
        ToggleCheck(focus);
      } else if ((wParam == 0x26 || wParam == 0x28) && count > 0) {  // up, down
        // Without a focused row focus is -1, so either direction lands on row 0. At the ends the
        // clamp keeps the row within the list.
        const int next = std::clamp(focus + (wParam == 0x28 ? 1 : -1), 0, count - 1);
        SetState(-1, 0, LVIS_SELECTED);
        SetState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      }
      return 0;
    }
    case WM_HSCROLL:
      // Code 1 moves 16 pixels right and code 0 moves 16 left; other codes leave scrollX alone.
      // Layout then repaints the header at the new offset.
      scrollX = std::max(0, scrollX + (LOWORD(wParam) == 1 ? 16 : LOWORD(wParam) == 0 ? -16 : 0));
      Layout();
      list->Invalidate(TRUE);
      return 0;
    case WM_NOTIFY: {
      // From the header: a divider double click sizes the column to its
      // widest text when nobody consumed it.
      const auto* h = reinterpret_cast<const NMHEADERA*>(lParam);
      if (h != nullptr && (h->hdr.code == HDN_DIVIDERDBLCLICKW || h->hdr.code == HDN_DIVIDERDBLCLICKA) &&
          h->iItem >= 0 && h->iItem < Columns()) {
        // The heading counts as well, so it is not cut off when the cells are shorter.
        int widest = Metrics().horizontalAdvance(QString::fromStdString(columns[static_cast<size_t>(h->iItem)].text));
        // Measures all rows, not just the visible ones; with owner data each one is a request to
        // the parent.
        for (int r = 0; r < count; ++r) {
          std::string text;
          int image = -1;
          DisplayInfo(r, h->iItem, &text, &image);
          widest = std::max(widest, Metrics().horizontalAdvance(QString::fromLocal8Bit(text.c_str())));
        }
        // Leaves 12 pixels of room beside the text: a widest text of 80 gives a width of 92.
        columns[static_cast<size_t>(h->iItem)].cx = widest + 12;
        Layout();
        list->Invalidate(TRUE);
      }
      // Zero is also the answer to the header's HDN_BEGINTRACK and lets the resize start. A class
      // that wants to refuse must answer non-zero before the message gets here.
      return 0;
    }
    default:
      *handled = false;
      return 0;
  }
}

// Runs the header on the engine's column data: item messages read and write it, and mouse messages
// turn into resizing, column clicks or sizing to the text.
LRESULT ListHeader::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CListCtrl::Engine* e = engine_;
  const int n = static_cast<int>(wParam);
  // Only meaningful for the mouse messages; in others lParam is a pointer or a handle.
  const POINT p{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
  // Finds the column whose right edge is near the point: an edge at 100 is grabbed from 97 to 103.
  // If several edges are that close, the first in display order wins.
  auto divider = [&](POINT at) {
    for (int column : e->order) {
      const int right = e->ColumnLeft(column) + e->columns[static_cast<size_t>(column)].cx;
      if (std::abs(at.x - right) <= kDividerSlop) return column;
    }
    return -1;
  };
  auto columnAt = [&](POINT at) {
    for (int column : e->order) {
      const int l = e->ColumnLeft(column);
      if (at.x >= l && at.x < l + e->columns[static_cast<size_t>(column)].cx) return column;
    }
    return -1;
  };
  // Goes to the list, the header's parent, and passes the list's answer back, which matters for
  // HDN_BEGINTRACK.
  auto notifyList = [&](UINT code, int item) {
    NMHEADERA h{{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), code}, item, 0, nullptr};
    return e->list->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&h));
  };
  switch (message) {
    case HDM_GETITEMCOUNT: return e->Columns();
    case HDM_GETITEMA:
    case HDM_SETITEMA: {
      auto* item = reinterpret_cast<HDITEMA*>(lParam);
      if (item == nullptr || n < 0 || n >= e->Columns()) return FALSE;
      // A reference to the list's own column, so a width or text set through the header changes
      // the list as well.
      Column& c = e->columns[static_cast<size_t>(n)];
      if (message == HDM_GETITEMA) {
        if (item->mask & HDI_FORMAT) item->fmt = c.headerFmt;
        if (item->mask & HDI_IMAGE) item->iImage = c.headerImage;
        if (item->mask & HDI_BITMAP) item->hbm = c.headerBitmap;
        if (item->mask & HDI_WIDTH) item->cxy = c.cx;
        if (item->mask & HDI_TEXT) CopyText(c.text, item->pszText, item->cchTextMax);
        return TRUE;
      }
      if (item->mask & HDI_FORMAT) c.headerFmt = item->fmt;
      if (item->mask & HDI_IMAGE) c.headerImage = item->iImage;
      if (item->mask & HDI_BITMAP) c.headerBitmap = item->hbm;
      if (item->mask & HDI_WIDTH) c.cx = std::max(0, item->cxy);
      if ((item->mask & HDI_TEXT) && item->pszText != nullptr) c.text = item->pszText;
      Invalidate(FALSE);
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r == nullptr || n < 0 || n >= e->Columns()) return FALSE;
      const int l = e->ColumnLeft(n) + e->scrollX;  // header item rectangles are unscrolled
      *r = RECT{l, 0, l + e->columns[static_cast<size_t>(n)].cx, e->HeaderHeight()};
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      HIMAGELIST old = e->headerImages;
      e->headerImages = reinterpret_cast<HIMAGELIST>(lParam);
      Invalidate(FALSE);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(e->headerImages);
    case WM_PAINT:
      e->PaintHeader(this);
      return 0;
    case WM_LBUTTONDOWN: {
      // Dividers are tested before columns, so a press close to an edge starts a resize and not a
      // column click.
      const int d = divider(p);
      if (d >= 0) {
        // The list (or its parent through it) may refuse the resize.
        if (notifyList(HDN_BEGINTRACKW, d) == 0) {
          tracking_ = d;
          trackStart_ = p.x;
          trackWidth_ = e->columns[static_cast<size_t>(d)].cx;
          // With the capture, moves and the release still arrive when the pointer leaves the
          // header.
          SetCapture();
        }
        return 0;
      }
      pressed_ = columnAt(p);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (tracking_ >= 0) {
        // Computed from the starting point, not from the last move. Starting at 100 with a width
        // of 80, moving to 130 gives 110, and moving to 10 gives -10, held at 0.
        e->columns[static_cast<size_t>(tracking_)].cx = std::max(0, trackWidth_ + p.x - trackStart_);
        Invalidate(FALSE);
        e->list->Invalidate(TRUE);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (tracking_ >= 0) {
        // Ends the drag without looking at columns, so a resize never counts as a column click.
        tracking_ = -1;
        ReleaseCapture();
        return 0;
      }
      const int column = columnAt(p);
      if (column >= 0 && column == pressed_) {
        // Sent in the list's name to the list's parent, unlike the divider notices, which go to
        // the list.
        NMLISTVIEW click{e->Header(LVN_COLUMNCLICK), -1, column, 0, 0, 0, {0, 0}, 0};
        e->Notify(&click.hdr);
      }
      pressed_ = -1;
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const int d = divider(p);
      if (d >= 0) notifyList(HDN_DIVIDERDBLCLICKW, d);
      return 0;
    }
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

// The header's calls go through messages, as the list's do. The const_cast is there because
// SendMessage is not a const method.
int CHeaderCtrl::GetItemCount() const { return static_cast<int>(const_cast<CHeaderCtrl*>(this)->SendMessage(HDM_GETITEMCOUNT)); }
BOOL CHeaderCtrl::GetItem(int index, HDITEM* item) const {
  return static_cast<BOOL>(const_cast<CHeaderCtrl*>(this)->SendMessage(HDM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::SetItem(int index, HDITEM* item) {
  return static_cast<BOOL>(SendMessage(HDM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}
BOOL CHeaderCtrl::GetItemRect(int index, RECT* rect) const {
  return static_cast<BOOL>(const_cast<CHeaderCtrl*>(this)->SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}
// Returns the list set before. A null pointer takes the images away.
CImageList* CHeaderCtrl::SetImageList(CImageList* list) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list != nullptr ? list->m_hImageList : nullptr))));
}
CImageList* CHeaderCtrl::GetImageList() const {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(const_cast<CHeaderCtrl*>(this)->SendMessage(HDM_GETIMAGELIST)));
}

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BEGIN_MESSAGE_MAP(CListCtrl, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CHeaderCtrl, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CListCtrl::CListCtrl() : engine_(new Engine(this)) {}

// The window goes first, because messages sent while it is being destroyed still reach engine_.
// Deleting the engine then deletes the header.
CListCtrl::~CListCtrl() {
  if (m_hWnd != nullptr) DestroyWindow();
  delete engine_;
}

// StrongFocus lets the widget take focus by Tab as well as by click, which the key handling needs.
QWidget* CListCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) {
  QWidget* widget = CWnd::CreateWidget(parent, style, exStyle);
  widget->setFocusPolicy(Qt::StrongFocus);
  return widget;
}

// The list window has to exist before the header, which is its child and takes its height from the
// list's font. If the list cannot be created, no header is made.
BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CreateEx(0, nullptr, style | WS_CHILD, rect, parent, id)) return FALSE;
  engine_->header = std::make_unique<ListHeader>(engine_);
  engine_->header->CreateEx(0, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, rect.right - rect.left, engine_->HeaderHeight()},
                            this, 0);
  return TRUE;
}

// The end of the message path: a derived class can act on a message before this point, and what
// the engine does not know goes to CWnd.
LRESULT CListCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  const LRESULT result = engine_->Handle(message, wParam, lParam, &handled);
  return handled ? result : CWnd::DefWindowProc(message, wParam, lParam);
}

// Operations: one message each, so that a derived control sees them.
#define LV_SEND(msg, w, l) SendMessage(msg, static_cast<WPARAM>(w), reinterpret_cast<LPARAM>(l))
// Sends a zero mask, so the style given replaces all extended bits. Returns the previous ones.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}
DWORD CListCtrl::GetExtendedStyle() { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int subItem) {
  // The const_cast only fits the text into the shared structure; inserting reads the heading and
  // does not write to it.
  LVCOLUMNA c{LVCF_TEXT | LVCF_FMT, format, width, const_cast<char*>(heading), 0, subItem, 0, 0};
  // -1 means not given: the mask bit stays off and the column starts with width 0.
  if (width != -1) c.mask |= LVCF_WIDTH;
  if (subItem != -1) c.mask |= LVCF_SUBITEM;
  return InsertColumn(column, &c);
}
int CListCtrl::InsertColumn(int column, const LVCOLUMN* info) {
  return static_cast<int>(LV_SEND(LVM_INSERTCOLUMNA, column, info));
}
BOOL CListCtrl::DeleteColumn(int column) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column))); }
BOOL CListCtrl::GetColumn(int column, LVCOLUMN* info) { return static_cast<BOOL>(LV_SEND(LVM_GETCOLUMNA, column, info)); }
BOOL CListCtrl::SetColumn(int column, const LVCOLUMN* info) { return static_cast<BOOL>(LV_SEND(LVM_SETCOLUMNA, column, info)); }
int CListCtrl::GetColumnWidth(int column) { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))); }
BOOL CListCtrl::SetColumnWidth(int column, int width) {
  // The width travels in 16 bits and is read back as signed, so 0 to 32767 arrive unchanged.
  return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELONG(static_cast<WORD>(width), 0)));
}
BOOL CListCtrl::SetColumnOrderArray(int count, int* orders) {
  return static_cast<BOOL>(LV_SEND(LVM_SETCOLUMNORDERARRAY, count, orders));
}
void CListCtrl::SetItemCount(int count) { SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count)); }
int CListCtrl::GetItemCount() { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
int CListCtrl::InsertItem(int item, const char* text) {
  LVITEMA i{LVIF_TEXT, item, 0, 0, 0, const_cast<char*>(text), 0, 0, 0, 0};
  return static_cast<int>(LV_SEND(LVM_INSERTITEMA, 0, &i));
}
BOOL CListCtrl::SetItemText(int item, int subItem, const char* text) {
  LVITEMA i{LVIF_TEXT, item, subItem, 0, 0, const_cast<char*>(text), 0, 0, 0, 0};
  return static_cast<BOOL>(LV_SEND(LVM_SETITEMA, 0, &i));
}
// Returns at most 259 bytes. The buffer starts zeroed, so a cell without text gives an empty
// string.
std::string CListCtrl::GetItemText(int item, int subItem) {
  char buffer[260] = {};
  LVITEMA i{LVIF_TEXT, item, subItem, 0, 0, buffer, sizeof buffer, 0, 0, 0};
  LV_SEND(LVM_GETITEMTEXTA, item, &i);
  return buffer;
}
BOOL CListCtrl::DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item))); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
// An item of -1 applies the change to all rows.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMA i{LVIF_STATE, item, 0, state, mask, nullptr, 0, 0, 0, 0};
  return static_cast<BOOL>(LV_SEND(LVM_SETITEMSTATE, item, &i));
}
UINT CListCtrl::GetItemState(int item, UINT mask) {
  return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}
// State image 2 gives 1 and so TRUE, while 1 gives 0. With no state image the unsigned subtraction
// wraps to a huge value, which is also FALSE.
BOOL CListCtrl::GetCheck(int item) { return ((GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1 ? TRUE : FALSE; }
BOOL CListCtrl::SetCheck(int item, BOOL check) {
  return SetItemState(item, (check ? 2u : 1u) << 12, LVIS_STATEIMAGEMASK);
}
int CListCtrl::GetNextItem(int item, int flags) {
  return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), static_cast<LPARAM>(flags)));
}
int CListCtrl::GetSelectedCount() { return static_cast<int>(SendMessage(LVM_GETSELECTEDCOUNT)); }
int CListCtrl::GetTopIndex() { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
int CListCtrl::GetCountPerPage() { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
int CListCtrl::GetHotItem() { return static_cast<int>(SendMessage(LVM_GETHOTITEM)); }
int CListCtrl::SetHotItem(int item) { return static_cast<int>(SendMessage(LVM_SETHOTITEM, static_cast<WPARAM>(item))); }
BOOL CListCtrl::GetItemRect(int item, RECT* rect, UINT code) {
  if (rect == nullptr) return FALSE;
  // The message takes its LVIR_ code from left, so the caller's rectangle is overwritten even if
  // the call fails.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(LV_SEND(LVM_GETITEMRECT, item, rect));
}
BOOL CListCtrl::GetSubItemRect(int item, int subItem, int code, RECT* rect) {
  if (rect == nullptr) return FALSE;
  // Input fields of the message: the sub-item goes in top and the code in left, both replaced by
  // the result on success.
  rect->top = subItem;
  rect->left = code;
  return static_cast<BOOL>(LV_SEND(LVM_GETSUBITEMRECT, item, rect));
}
int CListCtrl::HitTest(LVHITTESTINFO* info) { return static_cast<int>(LV_SEND(LVM_HITTEST, 0, info)); }
int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) { return static_cast<int>(LV_SEND(LVM_SUBITEMHITTEST, 0, info)); }
int CListCtrl::GetStringWidth(const char* text) { return static_cast<int>(LV_SEND(LVM_GETSTRINGWIDTHA, 0, text)); }
BOOL CListCtrl::EnsureVisible(int item, BOOL partialOK) {
  return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOK));
}
// Returns the list that was in this slot before; null clears the slot.
CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      LV_SEND(LVM_SETIMAGELIST, which, list != nullptr ? list->m_hImageList : nullptr)));
}
CImageList* CListCtrl::GetImageList(int which) {
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which))));
}
COLORREF CListCtrl::GetBkColor() { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
BOOL CListCtrl::SetBkColor(COLORREF colour) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour))); }
CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
  // The handle is that of the engine's ListHeader, which derives from CHeaderCtrl.
  return static_cast<CHeaderCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))));
}
// Both distances are in pixels; the vertical one is cut to whole rows by the engine.
BOOL CListCtrl::Scroll(SIZE size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }
#undef LV_SEND
