// CListCtrlEx and its implementation object; see list_ctrl_ex.h.
#include "utility/shell/controls/list_ctrl_ex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/afx/drawing/gdi_internal.h"

namespace {

// DT_BOTTOM takes effect only together with DT_SINGLELINE. Left alignment is the absence of a
// flag, so QueryCellInfo can OR DT_CENTER or DT_RIGHT onto this value.
constexpr UINT kBaseFormat = DT_END_ELLIPSIS | DT_SINGLELINE | DT_BOTTOM;  // 0x8028

// Gives 1 for zero as well, so the callers check that m_nSortColumn is not 0 before they use it.
int Sign(int v) { return v < 0 ? -1 : 1; }

// DrawText takes a single ampersand as the mark of an underlined letter. Doubled, it is drawn as
// itself: "a&b" is passed as "a&&b" and shows as "a&b".
std::string DoubleAmpersands(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

}  // namespace

// The same object serves one cell after another, so a field left out here would carry its value
// over from the cell queried before. kDefaultColour is a marker, not a colour: BackgroundOf and
// TextColourOf turn it into the system colour when they are asked. An image of -1 means the cell
// has none.
void ListCellInfo::Reset() {
  m_strText.Empty();
  m_bNoHighlight = false;
  m_bBold = false;
  m_bItalic = false;
  m_nFormat = kBaseFormat;
  m_strFaceName.Empty();
  m_nImage = -1;
  m_pImageList = nullptr;
  m_bImageNoHighlight = true;
  m_bCenterImage = false;
  m_nSelectedImageStyle = ILD_SELECTED;
  m_nCheckState = 0;
  m_bCheckBox = false;
  m_bCenterCheckBox = false;
  m_bCheckBoxNoHighlight = true;
  m_crText = kDefaultColour;
  m_crBack = kDefaultColour;
  m_crSelText = kDefaultColour;
  m_crSelBack = kDefaultColour;
  m_crSelBackInactive = kDefaultColour;
  m_nRow = 0;
  m_nColumn = 0;
  m_bSelected = false;
  m_bHot = false;
}

// The implementation object.

CListCtrlExImpl::CListCtrlExImpl(CListCtrlEx* list) : m_pCellInfo(new ListCellInfo), m_pList(list) {}

// The cell record is allocated in the constructor and owned here; the list pointer is only
// borrowed.
CListCtrlExImpl::~CListCtrlExImpl() { delete m_pCellInfo; }

// True only for the list window itself; focus in a child window, such as a label being edited,
// does not count.
bool CListCtrlExImpl::HasFocus() const { return CWnd::GetFocus() == m_pList; }

// Turns a logical column number (an index into m_columns) into the list view's own index by
// counting the present columns before it. With four columns and logical 1 hidden, logical 3 gives
// 2. The column itself is not counted, so for a hidden column the result is the place where it
// would be inserted, which RestoreColumn relies on.
int CListCtrlExImpl::GetShownIndex(int logical) const {
  int shown = 0;
  for (int c = 0; c < logical && c < static_cast<int>(m_columns.size()); ++c)
    if (m_columns[static_cast<size_t>(c)]->enabled && m_columns[static_cast<size_t>(c)]->shown) ++shown;
  return shown;
}

// The inverse of GetShownIndex: with logical 1 of four columns hidden, shown 2 gives 3. The result
// is -1 when fewer columns are present than asked for.
int CListCtrlExImpl::GetLogicalColumn(int shown) const {
  int s = 0;
  for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
    const ListColumn& col = *m_columns[static_cast<size_t>(c)];
    if (!col.enabled || !col.shown) continue;
    if (s == shown) return c;
    ++s;
  }
  return -1;
}

// Turns a display position that counts hidden columns into one that does not. With orders 0 to 3
// and the column at order 1 hidden, order 3 becomes 2. The stored orders keep the hidden columns'
// places, so a column can return to where it was.
int CListCtrlExImpl::GetShownOrder(int order) const {
  int n = 0;
  for (const auto& c : m_columns)
    if (c->enabled && c->shown && c->order < order) ++n;
  return n;
}

// Fills the shared record with defaults and then lets the parent change it. The returned pointer
// is the same on each call and its contents last only until the next query, so a caller that keeps
// the data across other calls must copy it. The column is a shown index, as the list view counts.
ListCellInfo* CListCtrlExImpl::QueryCellInfo(int nRow, int nColumn) {
  ListCellInfo* info = m_pCellInfo;
  info->Reset();
  info->m_nRow = nRow;
  info->m_nColumn = nColumn;
  // The cell counts as selected only where the highlight should be seen: in the first column or
  // with full row selection, and with the focus or LVS_SHOWSELALWAYS. The colour methods depend on
  // this and do not look at the row's state again.
  info->m_bSelected = (m_pList->GetItemState(nRow, LVIS_SELECTED) & LVIS_SELECTED) &&
                      (nColumn == 0 || (m_dwExStyle & LVS_EX_FULLROWSELECT)) &&
                      (HasFocus() || (m_pList->GetStyle() & LVS_SHOWSELALWAYS));
  info->m_bHot = nRow == m_pList->GetHotItem();
  info->m_pImageList = m_pList->GetImageList(LVSIL_SMALL);
  HDITEM item{};
  item.mask = HDI_FORMAT;
  int justify = 0;
  if (CHeaderCtrl* header = m_pList->GetHeaderCtrl(); header != nullptr && header->GetItem(nColumn, &item))
    justify = item.fmt & HDF_JUSTIFYMASK;
  // Left justification is 0, so any other value that is not centre is taken as right. The bitmap
  // column is centred whatever its header says.
  if (nColumn == m_nBitmapColumn || justify == HDF_CENTER) info->m_nFormat |= DT_CENTER;
  else if (justify != 0) info->m_nFormat |= DT_RIGHT;
  // Sent last and synchronously: the parent sees the row, column, selection and alignment already
  // filled in, and whatever it writes overrides the defaults.
  if (CWnd* parent = m_pList->GetParent())
    parent->SendMessage(WM_LIST_GETCELLINFO, reinterpret_cast<WPARAM>(m_pList->m_hWnd), reinterpret_cast<LPARAM>(info));
  return info;
}

// The part is 0 for the text, 1 for the image and 2 for the check box; PartRect numbers its parts
// differently. A highlighted part takes the selection colour, which depends on the focus.
// Otherwise the sort column's shade comes before the cell's own m_crBack. The result can be
// kNoPaint if the parent put that in a colour field, so callers test for it before filling.
COLORREF CListCtrlExImpl::BackgroundOf(const ListCellInfo& info, int part, bool) const {
  bool noHighlight = info.m_bNoHighlight;
  if (part == 1) noHighlight = noHighlight || info.m_bImageNoHighlight;
  if (part == 2) noHighlight = noHighlight || info.m_bCheckBoxNoHighlight;
  if (noHighlight || !info.m_bSelected) {
    // m_nSortColumn is one-based and signed, with 0 for none: 3 and -3 both mean logical column 2,
    // in opposite directions. The cell's column is a shown index, so the sorted one is converted
    // before the two are compared.
    if (m_bShadeSortColumn && m_nSortColumn != 0) {
      const int sorted = std::abs(m_nSortColumn) - 1;
      if (sorted < static_cast<int>(m_columns.size()) && m_columns[static_cast<size_t>(sorted)]->enabled &&
          m_columns[static_cast<size_t>(sorted)]->shown && info.m_nColumn == GetShownIndex(sorted))
        return m_crSortColumnShade;
    }
    return info.m_crBack == kDefaultColour ? GetSysColor(COLOR_WINDOW) : info.m_crBack;
  }
  if (HasFocus()) return info.m_crSelBack == kDefaultColour ? GetSysColor(COLOR_HIGHLIGHT) : info.m_crSelBack;
  return info.m_crSelBackInactive == kDefaultColour ? GetSysColor(COLOR_BTNFACE) : info.m_crSelBackInactive;
}

// A selection text colour given by the parent applies with or without the focus. The default falls
// back to the window text colour without the focus, to go with the button-face background that
// BackgroundOf then chooses.
COLORREF CListCtrlExImpl::TextColourOf(const ListCellInfo& info, bool forceHighlight) const {
  if ((info.m_bNoHighlight || !info.m_bSelected) && !forceHighlight)
    return info.m_crText == kDefaultColour ? GetSysColor(COLOR_WINDOWTEXT) : info.m_crText;
  if (info.m_crSelText != kDefaultColour) return info.m_crSelText;
  return GetSysColor(HasFocus() ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
}

// The exact rectangle is a square as high as the cell; the area runs from the cell's left edge to
// the square's right edge and is what gets filled. Either pointer may be null. Splitting the
// height into h / 2 and (h + 1) / 2 keeps odd sizes whole: a cell from 0 to 100 and 17 high gives
// 42 to 59, which is 17 wide.
bool CListCtrlExImpl::CheckBoxRect(const ListCellInfo& info, const RECT& cell, RECT* exact, RECT* area) const {
  if (!info.m_bCheckBox) return false;
  const int h = cell.bottom - cell.top;
  RECT e{cell.left, cell.top, cell.left + h, cell.bottom};
  if (info.m_bCenterCheckBox) {
    const int centre = (cell.left + cell.right) / 2;
    e.left = centre - h / 2;
    e.right = centre + (h + 1) / 2;
  }
  if (exact != nullptr) *exact = e;
  if (area != nullptr) *area = RECT{cell.left, cell.top, e.right, cell.bottom};
  return true;
}

// Places the image to the right of any check box. False means there is nothing to draw: no image
// or list, no room left after the check box, or no icon size to be had. For a 16 by 16 image in a
// cell from 0 to 100 without a check box, the one pixel of move puts the image at 1 to 17, and the
// area ends at 17.
bool CListCtrlExImpl::ImageRect(const ListCellInfo& info, const RECT& cell, RECT* exact, RECT* area) const {
  if (info.m_nImage < 0 || info.m_pImageList == nullptr) return false;
  RECT a = cell;
  int move = 1;
  RECT checkArea;
  if (CheckBoxRect(info, cell, nullptr, &checkArea)) {
    a.left = checkArea.right;
    move = 0;
  }
  int w = 0, h = 0;
  if (a.right <= a.left || !ImageList_GetIconSize(*info.m_pImageList, &w, &h)) return false;
  const int areaW = a.right - a.left, areaH = a.bottom - a.top;
  // An image taller than the cell starts at the cell's top instead of above it.
  const int top = std::max<int>((a.top + a.bottom) / 2 - h / 2, a.top);
  const int left = (info.m_bCenterImage ? (a.left + a.right) / 2 - w / 2 : a.left) + move;
  // The height is cut only when the image is more than one pixel taller than the cell. In a cell
  // 16 high, an image of 17 keeps its 17 while one of 18 is cut to 16.
  if (exact != nullptr) *exact = RECT{left, top, left + std::min(w, areaW), top + (areaH + 1 < h ? areaH : h)};
  if (area != nullptr) *area = RECT{a.left, a.top, left + w, a.bottom};
  return true;
}

// The image's area already begins after the check box, so its right edge clears both. The check
// box alone is asked about only when there is no image.
void CListCtrlExImpl::TextRect(const ListCellInfo& info, const RECT& cell, RECT* text) const {
  *text = cell;
  RECT area;
  if (ImageRect(info, cell, nullptr, &area)) text->left = area.right;
  else if (CheckBoxRect(info, cell, nullptr, &area)) text->left = area.right;
}

// The request comes back through OnGetSubItemRect, so column 0 yields its own cell and not the
// whole row.
bool CListCtrlExImpl::CellRect(int row, int shown, RECT* cell) {
  return m_pList->GetSubItemRect(row, shown, LVIR_BOUNDS, cell) != FALSE;
}

// Part 0 is the whole cell, 1 the check box, 2 the image, and any other value the text. False
// means the cell or the part does not exist, and the rectangle is then left as it was;
// InvalidateCellPart counts on that.
bool CListCtrlExImpl::PartRect(int row, int shown, int part, RECT* rect) {
  RECT cell;
  if (!CellRect(row, shown, &cell)) return false;
  if (part == 0) {
    *rect = cell;
    return true;
  }
  const ListCellInfo info = *QueryCellInfo(row, shown);
  if (part == 1) return CheckBoxRect(info, cell, rect, nullptr);
  if (part == 2) return ImageRect(info, cell, rect, nullptr);
  TextRect(info, cell, rect);
  return true;
}

// Draws one cell from left to right: check box, image, text. Each part fills its own area first,
// because OnCustomDraw tells the list view to draw nothing itself. The column is a shown index.
void CListCtrlExImpl::DrawCell(CDC* dc, int row, int column) {
  // A copy, because another query made while this cell is drawn would overwrite the shared record.
  const ListCellInfo info = *QueryCellInfo(row, column);
  RECT cell;
  if (!CellRect(row, column, &cell)) return;
  if (info.m_bCheckBox) {
    RECT exact, area;
    CheckBoxRect(info, cell, &exact, &area);
    const COLORREF back = BackgroundOf(info, 2, false);
    if (back != kNoPaint) dc->FillSolidRect(&area, back);
    // With an open theme the button parts are drawn by number: 3 for a check box, 2 for a radio
    // button and 1 for a push button. Checked is state 5 for the first two but 3 for the push
    // button. Without a theme, m_nCheckState goes straight to DrawFrameControl, so it must hold
    // DFCS_ flags.
    if (m_pThemeLibrary != nullptr && m_pThemeLibrary->m_bThemeOpen && m_pThemeLibrary->IsAppThemed()) {
      const bool checked = (info.m_nCheckState & DFCS_CHECKED) != 0;
      int partId = 3, stateId = checked ? 5 : 1;
      if (info.m_nCheckState & DFCS_BUTTONRADIO) {
        partId = 2;
      } else if (info.m_nCheckState & DFCS_BUTTONPUSH) {
        partId = 1;
        stateId = checked ? 3 : 1;
      }
      m_pThemeLibrary->DrawThemeBackground(*dc, &exact, partId, stateId, nullptr);
    } else {
      dc->DrawFrameControl(&exact, DFC_BUTTON, info.m_nCheckState);
    }
  }
  if (info.m_nImage != -1) {
    RECT exact, area;
    if (ImageRect(info, cell, &exact, &area)) {
      CImageList* list = info.m_pImageList;
      // The image list serves other cells too, so its background colour is changed only for this
      // draw and put back afterwards. CLR_NONE lets the masked pixels show what is already there.
      const COLORREF savedBk = list->GetBkColor();
      const COLORREF back = BackgroundOf(info, 1, false);
      list->SetBkColor(back == kNoPaint ? CLR_NONE : back);
      if (back != kNoPaint) dc->FillSolidRect(&area, back);
      // Finds the selection colour even when the image itself is not to be highlighted:
      // m_bImageNoHighlight affects part 1 only, and the copy has m_bNoHighlight cleared. The
      // colour is then what the selected image is blended with.
      ListCellInfo highlighted = info;
      highlighted.m_bNoHighlight = false;
      const COLORREF selectionBack = BackgroundOf(highlighted, 0, true);
      IMAGELISTDRAWPARAMS p{sizeof(IMAGELISTDRAWPARAMS), *list, info.m_nImage, *dc, exact.left, exact.top,
                            exact.right - exact.left, exact.bottom - exact.top, 0, 0, CLR_DEFAULT, CLR_DEFAULT,
                            ILD_NORMAL, SRCCOPY};
      if (info.m_bSelected && !info.m_bNoHighlight && info.m_nSelectedImageStyle != 0 && selectionBack != kNoPaint) {
        p.fStyle = static_cast<UINT>(info.m_nSelectedImageStyle);
        p.rgbFg = selectionBack;
      }
      ImageList_DrawIndirect(&p);
      list->SetBkColor(savedBk);
    }
  }
  RECT text;
  TextRect(info, cell, &text);
  const COLORREF back = BackgroundOf(info, 0, false);
  // An empty cell still needs its background, as nothing else paints it. The font and text work is
  // skipped.
  if (info.m_strText.IsEmpty()) {
    if (back != kNoPaint) dc->FillSolidRect(&text, back);
    return;
  }
  CFont made;
  CFont* oldFont = nullptr;
  if (info.m_bBold || info.m_bItalic || !info.m_strFaceName.IsEmpty()) {
    LOGFONTA lf{};
    if (CFont* current = dc->GetCurrentFont()) current->GetLogFont(&lf);
    if (!info.m_strFaceName.IsEmpty()) {
      // The cleared buffer and the limit of LF_FACESIZE - 1 guarantee a terminating zero, which
      // strncpy does not add to a name that fills the space.
      std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
      std::strncpy(lf.lfFaceName, info.m_strFaceName, LF_FACESIZE - 1);
    }
    if (info.m_bBold) lf.lfWeight = FW_BOLD;
    if (info.m_bItalic) lf.lfItalic = 1;
    // The font lives for this cell only (one per cell would run the
    // process out of font objects over a long session).
    if (made.CreateFontIndirect(&lf)) oldFont = dc->SelectObject(&made);
  }
  const std::string shown = DoubleAmpersands(info.m_strText.str());
  RECT moved = text;
  // The two pixel margin moves only the text; the fill below uses the unmoved rectangle, so no
  // unpainted strip stays at the left.
  moved.left += 2;
  dc->SetTextColor(TextColourOf(info, false));
  if (back != kNoPaint) dc->FillSolidRect(&text, back);
  if (back == kNoPaint) {
    dc->SetBkMode(TRANSPARENT);
  } else {
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(back);
  }
  dc->DrawText(shown, &moved, info.m_nFormat);
  // The cell's font must be out of the device context before it is destroyed at the end of this
  // method, since GDI does not delete a selected font properly.
  if (oldFont != nullptr) dc->SelectObject(oldFont);
}

// Builds the arrows once and returns at once while the list exists; OnSysColorChange deletes it
// first to force new ones. Black pixels of the bitmaps become the system's grey text colour, and
// white is the mask colour, so it is transparent.
void CListCtrlExImpl::CreateArrowImages() {
  if (m_arrowImages.m_hImageList != nullptr) return;
  m_arrowImages.Create(9, 5, ILC_COLOR24 | ILC_MASK, 2, 0);
  const COLORMAP map[] = {{0x000000, GetSysColor(COLOR_GRAYTEXT)}};
  arrowUp_.Attach(CreateMappedBitmap(nullptr, IDB_SORT_UP, 0, map, 1));
  arrowDown_.Attach(CreateMappedBitmap(nullptr, IDB_SORT_DOWN, 0, map, 1));
  m_nArrowUpImage = m_arrowImages.Add(&arrowUp_, 0xFFFFFF);
  m_nArrowDownImage = m_arrowImages.Add(&arrowDown_, 0xFFFFFF);
}

// Rewrites the format of each present column's header item so that at most the sort column carries
// an arrow. With m_nSortColumn at -3, logical column 2 gets the down arrow and the others lose
// theirs. The image indexes are valid only after CreateArrowImages, which SetSortArrows calls
// first.
void CListCtrlExImpl::UpdateHeaderArrows() {
  CHeaderCtrl* header = m_pList->GetHeaderCtrl();
  if (header == nullptr) return;
  for (int c = static_cast<int>(m_columns.size()) - 1; c >= 0; --c) {
    const ListColumn& col = *m_columns[static_cast<size_t>(c)];
    if (!col.enabled || !col.shown) continue;
    const int s = GetShownIndex(c);
    HDITEM item{};
    item.mask = HDI_FORMAT | HDI_IMAGE;
    if (!header->GetItem(s, &item)) continue;
    const int justify = item.fmt & HDF_JUSTIFYMASK;
    const bool up = m_bSortArrows && m_nSortColumn == c + 1;
    const bool down = m_bSortArrows && m_nSortColumn == -(c + 1);
    if (up || down) {
      item.iImage = up ? m_nArrowUpImage : m_nArrowDownImage;
      item.fmt = s == m_nBitmapColumn ? (item.fmt | 0x3803) : (justify | HDF_STRING | HDF_BITMAP_ON_RIGHT | HDF_IMAGE);
    } else {
      // Without HDF_IMAGE the header draws no arrow, so the old image index need not be cleared.
      item.fmt = s == m_nBitmapColumn ? (HDF_BITMAP | HDF_BITMAP_ON_RIGHT | HDF_CENTER) : (justify | HDF_STRING);
    }
    // m_nNoSortColumn is a shown index, like m_nBitmapColumn; that header item is left as it is.
    if (s != m_nNoSortColumn) header->SetItem(s, &item);
  }
}

// A sort column of 0 keeps the current one. The images are made and given to the header before its
// items are updated, because the items refer to them by index. Hiding the arrows leaves the image
// list in place for later.
void CListCtrlExImpl::SetSortArrows(BOOL bShow, int nSortColumn) {
  m_bSortArrows = bShow;
  if (nSortColumn != 0) m_nSortColumn = nSortColumn;
  if (bShow) {
    CreateArrowImages();
    if (CHeaderCtrl* header = m_pList->GetHeaderCtrl()) header->SetImageList(&m_arrowImages);
  }
  UpdateHeaderArrows();
}

// Here 0 clears the sort column, while in SetSortArrows and SetSortColumnShading it means no
// change. Going from 3 to -3 only turns the arrow, so the rows are repainted only when the column
// itself changes.
void CListCtrlExImpl::SetSortColumn(int nSortColumn) {
  if (nSortColumn == m_nSortColumn) return;
  const int old = m_nSortColumn;
  m_nSortColumn = nSortColumn;
  UpdateHeaderArrows();
  if (std::abs(old) != std::abs(nSortColumn)) m_pList->Invalidate(TRUE);
}

// Turns the sort column's shade on or off. Displays with 8 bits per pixel or fewer do not get it.
// The shade is worked out from the list's background only at the moment it goes from off to on,
// which is why OnSysColorChange flips the flag before calling here.
void CListCtrlExImpl::SetSortColumnShading(BOOL bShade, int nSortColumn) {
  if ((bShade != 0) == (m_bShadeSortColumn != 0) && (nSortColumn == 0 || nSortColumn == m_nSortColumn)) return;
  if (bShade) {
    CClientDC dc(m_pList);
    if (dc.GetDeviceCaps(BITSPIXEL) <= 8) return;
  }
  if ((bShade != 0) != (m_bShadeSortColumn != 0)) {
    if (bShade) {
      const COLORREF bk = m_pList->GetBkColor();
      int channels[3] = {GetRValue(bk), GetGValue(bk), GetBValue(bk)};
      // A nearly white background is darkened: 255 becomes 247. Any other is lightened by a tenth:
      // 200 becomes 220. Values from 232 up go straight to 255, so the sum cannot pass a byte; 231
      // gives 254.
      if (channels[0] > 240 && channels[1] > 240 && channels[2] > 240) {
        for (int& c : channels) c -= 8;
      } else {
        for (int& c : channels) c = c >= 232 ? 255 : c + c / 10;
      }
      m_crSortColumnShade = RGB(static_cast<BYTE>(channels[0]), static_cast<BYTE>(channels[1]), static_cast<BYTE>(channels[2]));
    }
    m_bShadeSortColumn = bShade;
  }
  if (nSortColumn != 0) m_nSortColumn = nSortColumn;
  m_pList->Invalidate(TRUE);
}

// The list view keeps its first column left-aligned, so the wanted alignment is written to the
// header item directly, where QueryCellInfo reads it. This is done only for lists that are
// owner-drawn or select full rows. The LVCFMT_ and HDF_ alignment bits have equal values, so a
// column format can be passed as it is.
void CListCtrlExImpl::SetHeaderJustification(int format) {
  if (!(m_pList->GetStyle() & LVS_OWNERDRAWFIXED) && !(m_dwExStyle & LVS_EX_FULLROWSELECT)) return;
  CHeaderCtrl* header = m_pList->GetHeaderCtrl();
  HDITEM item{};
  item.mask = HDI_FORMAT;
  if (header == nullptr || !header->GetItem(0, &item)) return;
  item.fmt = (item.fmt & ~HDF_JUSTIFYMASK) | (format & HDF_JUSTIFYMASK);
  header->SetItem(0, &item);
}

// Moves one column and shifts those between its old and new place by one, so the orders stay
// distinct and without gaps. With A, B, C, D at 0 to 3, moving A to 2 gives B 0, C 1, A 2, D 3.
void CListCtrlExImpl::MoveColumnOrder(int logical, int newOrder) {
  ListColumn& moved = *m_columns[static_cast<size_t>(logical)];
  const int old = moved.order;
  for (auto& c : m_columns) {
    if (c.get() == &moved) continue;
    if (newOrder > old && c->order > old && c->order <= newOrder) --c->order;
    if (newOrder < old && c->order >= newOrder && c->order < old) ++c->order;
  }
  moved.order = newOrder;
}

// Takes the column out of the list view but keeps its record. The width must be read before the
// deletion, as the list view forgets it. DefWindowProc is called directly because a sent
// LVM_DELETECOLUMN would reach OnDeleteColumn and erase the record. Callers change the shown or
// enabled flag themselves.
void CListCtrlExImpl::RemoveColumn(int logical) {
  ListColumn& col = *m_columns[static_cast<size_t>(logical)];
  const int shown = GetShownIndex(logical);
  col.width = static_cast<int>(m_pList->CListCtrl::DefWindowProc(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(shown), 0));
  m_pList->CListCtrl::DefWindowProc(LVM_DELETECOLUMN, static_cast<WPARAM>(shown), 0);
}

// Puts a removed column back from its record, at its old place among the columns now present. The
// insertion goes past OnInsertColumn, which would add a second record.
void CListCtrlExImpl::RestoreColumn(int logical) {
  ListColumn& col = *m_columns[static_cast<size_t>(logical)];
  col.shown = true;
  LVCOLUMNA copy = col.column;
  copy.pszText = col.hasText ? const_cast<char*>(col.text.c_str()) : nullptr;
  copy.mask |= LVCF_ORDER;
  copy.iOrder = GetShownOrder(col.order);
  const int shown = GetShownIndex(logical);
  if (m_pList->CListCtrl::DefWindowProc(LVM_INSERTCOLUMNA, static_cast<WPARAM>(shown), reinterpret_cast<LPARAM>(&copy)) < 0)
    return;
  if (shown == 0) SetHeaderJustification(col.column.fmt);
  // The inserted header item is built from the stored format, which has no arrow, so the arrow is
  // set again when this is the sort column.
  if (m_nSortColumn != 0 && std::abs(m_nSortColumn) - 1 == logical) UpdateHeaderArrows();
  // This one is sent as a message and therefore takes the logical number. OnSetColumnWidth passes
  // it to the list view only if the column is enabled and shown, so both flags must be set by now.
  m_pList->SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(logical), MAKELONG(static_cast<WORD>(col.width), 0));
}

// The first column can be made hideable only in an owner-drawn list.
void CListCtrlExImpl::SetColumnHideable(int nColumn, BOOL bHideable) {
  if (nColumn < 0 || nColumn >= static_cast<int>(m_columns.size())) return;
  ListColumn& col = *m_columns[static_cast<size_t>(nColumn)];
  if (bHideable) {
    if (col.hideable) return;
    if (nColumn == 0 && !(m_pList->GetStyle() & LVS_OWNERDRAWFIXED)) return;
    col.hideable = true;
  } else {
    if (!col.hideable) return;
    // The column is shown while it is still hideable, because ShowColumn ignores columns that are
    // not.
    ShowColumn(nColumn, TRUE);
    col.hideable = false;
  }
}

// Does nothing for a number out of range or for a column that is disabled or not hideable. Showing
// a column that is already shown, or hiding a hidden one, has no effect either.
void CListCtrlExImpl::ShowColumn(int nColumn, BOOL bShow) {
  if (nColumn < 0 || nColumn >= static_cast<int>(m_columns.size())) return;
  ListColumn& col = *m_columns[static_cast<size_t>(nColumn)];
  if (!col.enabled || !col.hideable) return;
  if (bShow) {
    if (!col.shown) RestoreColumn(nColumn);
  } else if (col.shown) {
    // Rows of lists without owner data keep their texts in the list view,
    // which would lose the hidden column's texts: only owner-data lists
    // hide columns.
    if (!(m_pList->GetStyle() & LVS_OWNERDATA)) return;
    RemoveColumn(nColumn);
    col.shown = false;
  }
}

// Enabling is separate from showing: a column is in the list view only when both flags are set. A
// disabled column keeps its shown flag, so enabling it brings it back only if it was shown before.
void CListCtrlExImpl::EnableColumn(int nColumn, BOOL bEnable) {
  if (nColumn < 0 || nColumn >= static_cast<int>(m_columns.size())) return;
  ListColumn& col = *m_columns[static_cast<size_t>(nColumn)];
  if (bEnable && !col.enabled) {
    // Set before RestoreColumn, whose width message would otherwise only be stored in the record.
    col.enabled = true;
    if (col.shown) {
      col.shown = false;
      RestoreColumn(nColumn);
    }
  } else if (!bEnable && col.enabled) {
    if (col.shown) RemoveColumn(nColumn);
    col.enabled = false;
  }
}

// Invalidates one part of a column over a range of rows, cut to the rows in view. With rows 0 to
// 100, top row 10 and 20 rows per page, rows 10 to 30 remain; the one beyond the full page covers
// a row that is partly visible.
void CListCtrlExImpl::InvalidateCellPart(int nFirstRow, int nLastRow, int nColumn, int nPart, BOOL bErase) {
  const int count = m_pList->GetItemCount();
  if (count == 0) return;
  const int top = m_pList->GetTopIndex();
  const int bottom = std::min(top + m_pList->GetCountPerPage(), count - 1);
  if ((nFirstRow < top && nLastRow < top) || (nFirstRow > bottom && nLastRow > bottom)) return;
  nFirstRow = std::max(nFirstRow, top);
  nLastRow = std::min(nLastRow, bottom);
  RECT first{0, 0, 0, 0}, last{0, 0, 0, 0}, both;
  const bool a = PartRect(nFirstRow, nColumn, nPart, &first);
  const bool b = PartRect(nLastRow, nColumn, nPart, &last);
  // A part missing in one of the two rows leaves that rectangle empty, and UnionRect ignores an
  // empty rectangle. Only when both are missing is there nothing to repaint.
  if (!a && !b) return;
  UnionRect(&both, &first, &last);
  m_pList->InvalidateRect(&both, bErase);
}

// A position is the row plus one, which leaves 0 free to mean that no row is checked.
int CListCtrlExImpl::GetFirstCheckedItemPosition() {
  const int count = m_pList->GetItemCount();
  for (int r = 0; r < count; ++r)
    if (m_pList->GetCheck(r)) return r + 1;
  return 0;
}

// Returns the row the position stands for and moves the position on to the next checked row, or to
// 0 at the end. With rows 2 and 5 checked, the first position is 3; the calls return 2 and then 5,
// leaving 6 and then 0. The caller stops at 0.
int CListCtrlExImpl::GetNextCheckedItem(int& position) {
  const int row = position - 1;
  position = 0;
  const int count = m_pList->GetItemCount();
  for (int r = row + 1; r < count; ++r)
    if (m_pList->GetCheck(r)) {
      position = r + 1;
      break;
    }
  return row;
}

// Column messages (logical numbers in, shown indices to the list view).

LRESULT CListCtrlExImpl::OnInsertColumn(WPARAM wParam, LPARAM lParam) {
  // The number is logical and may equal the column count, which appends. The list view inserts
  // first, so a refusal leaves the records and orders unchanged.
  const int n = static_cast<int>(wParam);
  const auto* given = reinterpret_cast<const LVCOLUMNA*>(lParam);
  if (given == nullptr || n < 0 || n > static_cast<int>(m_columns.size())) return -1;
  auto record = std::make_unique<ListColumn>();
  // The sub-item number is dropped from both the record and the message; OnGetColumn answers with
  // the logical number instead.
  record->column.mask = given->mask & ~LVCF_SUBITEM;
  if (given->mask & LVCF_FMT) record->column.fmt = given->fmt;
  if (given->mask & LVCF_IMAGE) record->column.iImage = given->iImage;
  if ((given->mask & LVCF_TEXT) && given->pszText != nullptr) {
    // The text is copied, since the caller's buffer need not outlast the message and RestoreColumn
    // needs the text later.
    record->text = given->pszText;
    record->hasText = true;
  }
  LVCOLUMNA copy = *given;
  copy.mask &= ~LVCF_SUBITEM;
  if (copy.mask & LVCF_ORDER) copy.iOrder = GetShownOrder(given->iOrder);
  const LRESULT result =
      m_pList->CListCtrl::DefWindowProc(LVM_INSERTCOLUMNA, static_cast<WPARAM>(GetShownIndex(n)), reinterpret_cast<LPARAM>(&copy));
  if (result < 0) return -1;
  if (n == 0) SetHeaderJustification(given->fmt);
  record->column.mask |= LVCF_WIDTH;
  record->column.cx = 0;
  record->order = (given->mask & LVCF_ORDER) ? given->iOrder : n;
  // The new record is not in the list yet, so only the others make room. A column given order 1
  // among 0, 1, 2 leaves these at 0, 2, 3.
  for (auto& c : m_columns)
    if (c->order >= record->order) ++c->order;
  record->column.iOrder = record->order;
  m_columns.insert(m_columns.begin() + n, std::move(record));
  // Keeps the sort on the same column when one is inserted at or before it: -3 means logical 2,
  // and an insertion at 1 or 2 makes it -4. An insertion at 3 changes nothing.
  if (m_nSortColumn != 0 && n < std::abs(m_nSortColumn)) m_nSortColumn += Sign(m_nSortColumn);
  return result;
}

// A hidden or disabled column is not in the list view, so only its record goes and the result is
// 1. Otherwise the list view must delete it first; if it refuses, the record stays.
LRESULT CListCtrlExImpl::OnDeleteColumn(WPARAM wParam, LPARAM) {
  const int n = static_cast<int>(wParam);
  if (n < 0 || n >= static_cast<int>(m_columns.size())) return 0;
  ListColumn& col = *m_columns[static_cast<size_t>(n)];
  LRESULT result = 1;
  if (col.enabled && col.shown) {
    result = m_pList->CListCtrl::DefWindowProc(LVM_DELETECOLUMN, static_cast<WPARAM>(GetShownIndex(n)), 0);
    if (result == 0) return 0;
  }
  // Copied, because the reference to the record is no longer valid after the erase.
  const int order = col.order;
  for (auto& c : m_columns)
    if (c->order > order) --c->order;
  m_columns.erase(m_columns.begin() + n);
  if (m_nSortColumn != 0) {
    const int sorted = std::abs(m_nSortColumn) - 1;
    // Deleting the sorted column ends the sort. Deleting one before it moves the number towards
    // zero and keeps the direction: -4 with column 1 deleted becomes -3.
    if (n == sorted) m_nSortColumn = 0;
    else if (n < sorted) m_nSortColumn -= Sign(m_nSortColumn);
  }
  return result;
}

LRESULT CListCtrlExImpl::OnGetColumn(WPARAM wParam, LPARAM lParam) {
  const int n = static_cast<int>(wParam);
  auto* out = reinterpret_cast<LVCOLUMNA*>(lParam);
  if (out == nullptr || n < 0 || n >= static_cast<int>(m_columns.size())) return 0;
  const ListColumn& col = *m_columns[static_cast<size_t>(n)];
  // The list view knows only the present columns, so its order and sub-item answers are replaced
  // with the logical ones.
  if (col.enabled && col.shown) {
    const LRESULT r =
        m_pList->CListCtrl::DefWindowProc(LVM_GETCOLUMNA, static_cast<WPARAM>(GetShownIndex(n)), lParam);
    if (out->mask & LVCF_ORDER) out->iOrder = col.order;
    if (out->mask & LVCF_SUBITEM) out->iSubItem = n;
    return r;
  }
  // A column that is not in the list view is answered from its record, with its width saved at
  // removal. The text is cut to leave room for the terminating zero.
  if (out->mask & LVCF_FMT) out->fmt = (col.column.mask & LVCF_FMT) ? col.column.fmt : 0;
  if (out->mask & LVCF_IMAGE) out->iImage = (col.column.mask & LVCF_IMAGE) ? col.column.iImage : -1;
  if (out->mask & LVCF_ORDER) out->iOrder = col.order;
  if (out->mask & LVCF_SUBITEM) out->iSubItem = n;
  if ((out->mask & LVCF_TEXT) && out->pszText != nullptr && out->cchTextMax > 0) {
    const std::string text = col.hasText ? col.text : "";
    const size_t k = std::min(text.size(), static_cast<size_t>(out->cchTextMax - 1));
    std::memcpy(out->pszText, text.data(), k);
    out->pszText[k] = '\0';
  }
  if (out->mask & LVCF_WIDTH) out->cx = col.width;
  return 1;
}

// Changes the list view first if the column is there, then the record. For a hidden column only
// the record changes, and RestoreColumn applies it when the column returns. The record's mask
// gathers the fields that have been set so far.
LRESULT CListCtrlExImpl::OnSetColumn(WPARAM wParam, LPARAM lParam) {
  const int n = static_cast<int>(wParam);
  const auto* given = reinterpret_cast<const LVCOLUMNA*>(lParam);
  if (given == nullptr || n < 0 || n >= static_cast<int>(m_columns.size())) return 0;
  ListColumn& col = *m_columns[static_cast<size_t>(n)];
  LVCOLUMNA copy = *given;
  copy.mask &= ~LVCF_SUBITEM;
  if (copy.mask & LVCF_ORDER) copy.iOrder = GetShownOrder(given->iOrder);
  LRESULT result = 1;
  if (col.enabled && col.shown)
    result = m_pList->CListCtrl::DefWindowProc(LVM_SETCOLUMNA, static_cast<WPARAM>(GetShownIndex(n)),
                                               reinterpret_cast<LPARAM>(&copy));
  if (result == 0) return 0;
  if (given->mask & LVCF_FMT) col.column.fmt = given->fmt;
  if (given->mask & LVCF_IMAGE) col.column.iImage = given->iImage;
  if ((given->mask & LVCF_TEXT) && given->pszText != nullptr) {
    col.text = given->pszText;
    col.hasText = true;
  }
  if (given->mask & LVCF_ORDER) MoveColumnOrder(n, given->iOrder);
  col.column.mask |= given->mask & ~LVCF_SUBITEM;
  return result;
}

// A hidden or disabled column reports 0, although its record still holds the width it will come
// back with.
LRESULT CListCtrlExImpl::OnGetColumnWidth(WPARAM wParam, LPARAM) {
  const int n = static_cast<int>(wParam);
  if (n < 0 || n >= static_cast<int>(m_columns.size())) return 0;
  const ListColumn& col = *m_columns[static_cast<size_t>(n)];
  if (!col.enabled || !col.shown) return 0;
  return m_pList->CListCtrl::DefWindowProc(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(GetShownIndex(n)), 0);
}

LRESULT CListCtrlExImpl::OnSetColumnWidth(WPARAM wParam, LPARAM lParam) {
  const int n = static_cast<int>(wParam);
  if (n < 0 || n >= static_cast<int>(m_columns.size())) return 0;
  ListColumn& col = *m_columns[static_cast<size_t>(n)];
  if (col.enabled && col.shown)
    return m_pList->CListCtrl::DefWindowProc(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(GetShownIndex(n)), lParam);
  // The low word is read as signed, so the special negative widths survive: 0xFFFF is stored as
  // -1. RestoreColumn sends the value on as a word again.
  col.width = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
  return 1;
}

// The array lists logical columns in display order. The numbers are range-checked before anything
// changes. The hidden ones are then left out and the rest converted: with logical 1 of four
// hidden, 3, 1, 0, 2 goes to the list view as 2, 0, 1.
LRESULT CListCtrlExImpl::OnSetColumnOrderArray(WPARAM wParam, LPARAM lParam) {
  int count = static_cast<int>(wParam);
  const auto* orders = reinterpret_cast<const int*>(lParam);
  if (count < 1 || orders == nullptr) return 0;
  count = std::min(count, static_cast<int>(m_columns.size()));
  for (int j = 0; j < count; ++j)
    if (orders[j] < 0 || orders[j] >= static_cast<int>(m_columns.size())) return 0;
  std::vector<int> shown;
  for (int j = 0; j < count; ++j) {
    const ListColumn& col = *m_columns[static_cast<size_t>(orders[j])];
    if (col.enabled && col.shown) shown.push_back(GetShownIndex(orders[j]));
  }
  const LRESULT result = m_pList->CListCtrl::DefWindowProc(LVM_SETCOLUMNORDERARRAY, shown.size(),
                                                           reinterpret_cast<LPARAM>(shown.data()));
  if (result == 0) return 0;
  // Set from left to right: a column moved down to place j shifts only the orders from j up, so
  // those already placed stay where they are.
  for (int j = 0; j < count; ++j) MoveColumnOrder(orders[j], j);
  return result;
}

// Hit testing and sub-item rectangles.

LRESULT CListCtrlExImpl::OnGetSubItemRect(WPARAM wParam, LPARAM lParam) {
  const int row = static_cast<int>(wParam);
  auto* r = reinterpret_cast<RECT*>(lParam);
  if (r == nullptr) return 0;
  // The caller passes the sub-item in top and the code in left, so both must be read before the
  // rectangle is written. The base helper sets them again for each request because the reply
  // overwrites them. The sub-item is a shown index.
  const int sub = r->top;
  const int code = r->left;
  auto base = [&](int s, int c, RECT* out) {
    out->top = s;
    out->left = c;
    return m_pList->CListCtrl::DefWindowProc(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(out)) != 0;
  };
  if (code == LVIR_BOUNDS) {
    if (!base(sub, LVIR_BOUNDS, r)) return 0;
    // For sub-item 0 the list view returns the bounds of the whole row. The right edge is
    // therefore taken from the label. The left edge needs the display order if the first column
    // has been moved: with order 2, 0, 1 it is the right edge of column 2.
    if (sub == 0) {
      RECT label;
      if (base(0, LVIR_LABEL, &label)) r->right = label.right;
      const int columns = m_pList->GetHeaderCtrl() != nullptr ? m_pList->GetHeaderCtrl()->GetItemCount() : 0;
      std::vector<int> order(static_cast<size_t>(columns));
      if (columns > 0 && m_pList->CListCtrl::DefWindowProc(LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(columns),
                                                           reinterpret_cast<LPARAM>(order.data()))) {
        const auto at = std::find(order.begin(), order.end(), 0);
        if (at != order.begin() && at != order.end()) {
          RECT before;
          if (base(*(at - 1), LVIR_BOUNDS, &before)) r->left = before.right;
        }
      }
    }
    return 1;
  }
  // Sub-items have an icon only with LVS_EX_SUBITEMIMAGES. An icon that starts past its cell is
  // reported as absent, and one that crosses the edge is cut there.
  if (code == LVIR_ICON) {
    RECT cell;
    if (!base(sub, LVIR_ICON, r)) return 0;
    if (sub != 0 && !(m_dwExStyle & LVS_EX_SUBITEMIMAGES)) return 0;
    if (!base(sub, LVIR_BOUNDS, &cell)) return 0;
    if (sub == 0) {
      RECT label;
      base(0, LVIR_LABEL, &label);
      cell.right = label.right;
    }
    if (r->left > cell.right) return 0;
    r->right = std::min(r->right, cell.right);
    return 1;
  }
  if (code == LVIR_LABEL) {
    if (sub == 0) return base(0, LVIR_LABEL, r) ? 1 : 0;
    RECT icon;
    if (!base(sub, LVIR_BOUNDS, r)) return 0;
    // A sub-item's label is its whole cell less the width of the icon, if icons are in use.
    if ((m_dwExStyle & LVS_EX_SUBITEMIMAGES) && base(sub, LVIR_ICON, &icon)) r->left += icon.right - icon.left;
    return 1;
  }
  return 0;
}

// Narrows the label to the text and its margins, so that OnHitTest can tell the text from the
// blank space beside it. For a label from 10 to 110 and a text of 40 in column 1, the width is 52:
// centred it is 34 to 86, right-aligned 58 to 110. Text that fills the label keeps all of it.
void CListCtrlExImpl::TextFitRect(int row, int sub, RECT* rect) {
  m_pList->GetSubItemRect(row, sub, LVIR_LABEL, rect);
  const std::string text = m_pList->GetItemText(row, sub);
  const int margin = sub == 0 ? 2 : 6;
  const int width = m_pList->GetStringWidth(text.c_str()) + 2 * margin;
  const int label = rect->right - rect->left;
  if (width >= label) return;
  const int logical = GetLogicalColumn(sub);
  const int justify = logical >= 0 ? (m_columns[static_cast<size_t>(logical)]->column.fmt & LVCFMT_JUSTIFYMASK) : 0;
  if (justify == LVCFMT_RIGHT) {
    rect->left = rect->right - width;
  } else if (justify == LVCFMT_CENTER) {
    rect->left += (label - width) / 2;
    rect->right = rect->left + width;
  } else {
    rect->right = rect->left + width;
  }
}

// The state icon lies between the cell's left edge and the image. Without an image rectangle an
// empty one at the left edge stands in.
void CListCtrlExImpl::StateIconRect(int row, RECT* rect) {
  RECT cell, icon;
  m_pList->GetSubItemRect(row, 0, LVIR_BOUNDS, &cell);
  if (!m_pList->GetSubItemRect(row, 0, LVIR_ICON, &icon)) icon = RECT{cell.left, cell.top, cell.left, cell.bottom};
  *rect = RECT{cell.left, cell.top, IsRectEmpty(&icon) ? icon.left : icon.left - 1, cell.bottom};
  // The gap before the state image is measured on the first call only and then kept for all rows.
  // With 19 pixels of room and a state image 16 wide it is 3; anything larger counts as 4, which
  // is also the value without a state image list.
  if (!insetMeasured_) {
    insetMeasured_ = true;
    inset_ = 4;
    int cx = 0, cy = 0;
    CImageList* states = m_pList->GetImageList(LVSIL_STATE);
    if (states != nullptr && ImageList_GetIconSize(*states, &cx, &cy)) {
      inset_ = static_cast<int>(rect->right - rect->left) - cx;
      if (inset_ < 0) inset_ = 0;
      if (inset_ > 3) inset_ = 4;
    }
  }
  const int cellWidth = cell.right - cell.left;
  rect->left += inset_;
  // The left edge already includes the inset, so this limit is one pixel inside the cell's right
  // edge: for a cell from 0 to 30 with an inset of 3 it is 29.
  if (rect->right > rect->left + cellWidth - inset_ - 1) rect->right = rect->left + cellWidth - inset_ - 1;
}

// Answers both hit test messages. The list view finds the row; the cell and the flags are then
// worked out here, with iSubItem as a shown index. A point on a row but outside its cells still
// returns the row, with LVHT_NOWHERE in the flags.
LRESULT CListCtrlExImpl::OnHitTest(WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
  if (info == nullptr) return -1;
  const LRESULT row = m_pList->Default();
  if (row == -1) return -1;
  if (info->flags & LVHT_ONITEM) {
    int found = -1;
    for (int s = static_cast<int>(m_columns.size()) - 1; s >= 0; --s) {
      RECT cell;
      if (m_pList->GetSubItemRect(static_cast<int>(row), s, LVIR_BOUNDS, &cell) && PtInRect(&cell, info->pt)) {
        found = s;
        break;
      }
    }
    if (found < 0) {
      info->flags = LVHT_NOWHERE;
      return row;
    }
    info->iSubItem = found;
    RECT fit, icon, state, bounds;
    // Tested from the most specific to the most general: the text, the image, the state icon, then
    // the rest of the cell. The conditions with a comma fill a rectangle and then test it, so
    // their order matters; StateIconRect also sets inset_, which the margin test below uses.
    TextFitRect(static_cast<int>(row), found, &fit);
    if (PtInRect(&fit, info->pt)) {
      info->flags = LVHT_ONITEMLABEL;
    } else if (m_pList->GetSubItemRect(static_cast<int>(row), found, LVIR_ICON, &icon) && PtInRect(&icon, info->pt)) {
      info->flags = LVHT_ONITEMICON;
    } else if (StateIconRect(static_cast<int>(row), &state), PtInRect(&state, info->pt)) {
      info->flags = LVHT_ONITEMSTATEICON;
    } else if (m_pList->GetItemRect(static_cast<int>(row), &bounds, LVIR_BOUNDS), !PtInRect(&bounds, info->pt)) {
      info->flags = LVHT_NOWHERE;
    } else if (info->pt.x < std::min<int>(bounds.left + inset_, inset_)) {
      info->flags = LVHT_NOWHERE;
    } else {
      // LVHT_ONITEM holds the label, icon and state icon bits together, so a test with & against
      // one of them is true for it, while a comparison with == is not.
      info->flags = LVHT_ONITEM;
    }
  }
  return row;
}

// The row under the mouse becomes the hot row if a click there would activate it: with one-click
// activation, or with two-click activation when the row is already selected. Otherwise it is -1.
// OnLButtonDown calls this after the default handling, so the selection seen here is the new one.
void CListCtrlExImpl::UpdateHotRow(const LVHITTESTINFO& hit) {
  if (!(m_dwExStyle & (LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE | LVS_EX_UNDERLINEHOT))) return;
  const bool onCell = (hit.iSubItem == 0 && (hit.flags == LVHT_ONITEMLABEL || hit.flags == LVHT_ONITEMICON)) ||
                      ((m_dwExStyle & LVS_EX_FULLROWSELECT) && (hit.flags & (LVHT_ONITEMLABEL | LVHT_ONITEMICON)));
  const bool activates = (m_dwExStyle & LVS_EX_ONECLICKACTIVATE) ||
                         ((m_dwExStyle & LVS_EX_TWOCLICKACTIVATE) && hit.iItem >= 0 &&
                          (m_pList->GetItemState(hit.iItem, LVIS_SELECTED) & LVIS_SELECTED));
  const int old = hotRow_;
  hotRow_ = onCell && activates ? hit.iItem : -1;
  if ((m_pList->GetStyle() & LVS_OWNERDRAWFIXED) && old != hotRow_) m_pList->Invalidate(FALSE);
}

// Paints the sort column's shade down the empty part of the list as well. Without shading, a
// present sort column or a visible strip, the default erase does the work. The test for a sort
// column of 0 must come before the lookups, as the index would then be -1.
BOOL CListCtrlExImpl::OnEraseBackground(CDC* dc) {
  const int sorted = std::abs(m_nSortColumn) - 1;
  if (!m_bShadeSortColumn || m_nSortColumn == 0 || sorted >= static_cast<int>(m_columns.size()) ||
      !m_columns[static_cast<size_t>(sorted)]->enabled || !m_columns[static_cast<size_t>(sorted)]->shown)
    return static_cast<BOOL>(m_pList->Default());
  CHeaderCtrl* header = m_pList->GetHeaderCtrl();
  RECT strip;
  if (header == nullptr || !header->GetItemRect(GetShownIndex(sorted), &strip))
    return static_cast<BOOL>(m_pList->Default());
  POINT origin{0, 0};
  m_pList->SendMessage(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
  // The header's coordinates do not follow the horizontal scroll, so the strip is moved by the
  // list's origin.
  OffsetRect(&strip, -origin.x, 0);
  RECT clip, meet;
  dc->GetClipBox(&clip);
  strip.top = clip.top;
  strip.bottom = clip.bottom;
  if (!IntersectRect(&meet, &strip, &clip)) return static_cast<BOOL>(m_pList->Default());
  CBrush back(m_pList->GetBkColor()), shade(m_crSortColumnShade);
  HGDIOBJ old = dc->SelectObject(back.m_hObject);
  // The clip is painted in three bands that do not overlap. With a clip from 0 to 300 and a strip
  // from 100 to 180, the background fills 0 to 100 and 180 to 300, and the shade fills the middle.
  dc->PatBlt(clip.left, clip.top, meet.left - clip.left, clip.bottom - clip.top, PATCOPY);
  dc->PatBlt(meet.right, clip.top, clip.right - meet.right, clip.bottom - clip.top, PATCOPY);
  dc->SelectObject(shade.m_hObject);
  dc->PatBlt(meet.left, meet.top, meet.right - meet.left, meet.bottom - meet.top, PATCOPY);
  // Both brushes must be out of the device context before they are destroyed at the end of this
  // method.
  dc->SelectObject(old);
  return TRUE;
}

// The control.

IMPLEMENT_DYNAMIC(CListCtrlEx, CListCtrl)

CListCtrlEx::CListCtrlEx() : m_pImpl(std::make_unique<CListCtrlExImpl>(this)) {}

// The window is destroyed while m_pImpl still exists, because the messages sent during destruction
// reach handlers that use it.
CListCtrlEx::~CListCtrlEx() {
  if (m_hWnd != nullptr) DestroyWindow();
}

// The column messages are caught here so that callers work with logical numbers; the
// implementation reaches the list view itself through CListCtrl::DefWindowProc, which goes past
// this map. The reflected handlers marked EX return FALSE to let the parent have the notification
// too.
BEGIN_MESSAGE_MAP(CListCtrlEx, CListCtrl)
  ON_MESSAGE(LVM_DELETEALLITEMS, OnDeleteAllItems)
  ON_MESSAGE(LVM_DELETECOLUMN, OnDeleteColumn)
  ON_MESSAGE(LVM_DELETEITEM, OnDeleteItem)
  ON_MESSAGE(LVM_GETCOLUMNA, OnGetColumn)
  ON_MESSAGE(LVM_GETCOLUMNWIDTH, OnGetColumnWidth)
  ON_MESSAGE(LVM_INSERTCOLUMNA, OnInsertColumn)
  ON_MESSAGE(LVM_SETCOLUMNA, OnSetColumn)
  ON_MESSAGE(LVM_SETCOLUMNWIDTH, OnSetColumnWidth)
  ON_MESSAGE(LVM_SETCOLUMNORDERARRAY, OnSetColumnOrderArray)
  ON_MESSAGE(LVM_GETEXTENDEDLISTVIEWSTYLE, OnGetExtendedStyle)
  ON_MESSAGE(LVM_SETEXTENDEDLISTVIEWSTYLE, OnSetExtendedStyle)
  ON_MESSAGE(LVM_GETITEMRECT, OnGetItemRect)
  ON_MESSAGE(LVM_GETSUBITEMRECT, OnGetSubItemRect)
  ON_MESSAGE(LVM_HITTEST, OnHitTest)
  ON_MESSAGE(LVM_SUBITEMHITTEST, OnHitTest)
  ON_MESSAGE(LVM_SETIMAGELIST, OnSetImageList)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
  ON_NOTIFY_REFLECT_EX(NM_CLICK, OnClick)
  ON_NOTIFY_REFLECT_EX(NM_DBLCLK, OnClick)
  ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, OnColumnClick)
  ON_NOTIFY_REFLECT(LVN_GETDISPINFOA, OnGetDispInfo)
  ON_NOTIFY_REFLECT_EX(LVN_ODCACHEHINT, OnCacheHint)
  ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
  ON_MESSAGE(WM_DESTROY, OnDestroyMessage)
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
  ON_MESSAGE(WM_KEYDOWN, OnKeyDown)
  ON_MESSAGE(WM_KEYUP, OnKeyUp)
  ON_MESSAGE(WM_KILLFOCUS, OnKillFocus)
  ON_MESSAGE(WM_SETFOCUS, OnSetFocus)
  ON_MESSAGE(WM_LBUTTONDOWN, OnLButtonDown)
  ON_MESSAGE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
  ON_MESSAGE(WM_LBUTTONUP, OnLButtonUp)
  ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChange)
END_MESSAGE_MAP()

BOOL CListCtrlEx::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  CHeaderCtrl* own = GetHeaderCtrl();
  if (header != nullptr && own != nullptr && header->hwndFrom == own->m_hWnd) {
    if (header->code == HDN_BEGINTRACKW) {
      *result = 1;  // columns are not resized by dragging
      return TRUE;
    }
    // Taken here so that a double click on a divider does not size the column.
    if (header->code == HDN_DIVIDERDBLCLICKW || header->code == HDN_DIVIDERDBLCLICKA) return TRUE;
  }
  return CListCtrl::OnNotify(wParam, lParam, result);
}

BOOL CListCtrlEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A zero high word marks a menu command, and the id is then a logical column number: command 2
  // toggles column 2. ShowColumn ignores columns that may not be hidden. Ids past the last column
  // are swallowed.
  if (wParam < 0x10000) {
    const int column = static_cast<int>(wParam);
    if (column < static_cast<int>(m_pImpl->m_columns.size()))
      m_pImpl->ShowColumn(column, !m_pImpl->m_columns[static_cast<size_t>(column)]->shown);
    return TRUE;
  }
  return CListCtrl::OnCommand(wParam, lParam);
}

LRESULT CListCtrlEx::OnDeleteAllItems(WPARAM, LPARAM) { return Default(); }

LRESULT CListCtrlEx::OnDeleteItem(WPARAM wParam, LPARAM) {
  if (static_cast<int>(wParam) < 0) return 0;
  return Default();
}

// A mask of 0 means that all bits are replaced. With 0x21 set, a mask of 0x20 and a value of 0
// leave 0x01. The full style is kept in m_dwExStyle, which the other methods read; the list view
// is given it without LVS_EX_LABELTIP.
LRESULT CListCtrlEx::OnSetExtendedStyle(WPARAM wParam, LPARAM lParam) {
  const DWORD old = m_pImpl->m_dwExStyle;
  const DWORD mask = wParam == 0 ? 0xFFFFFFFF : static_cast<DWORD>(wParam);
  m_pImpl->m_dwExStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
  CListCtrl::DefWindowProc(LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                           static_cast<LPARAM>(m_pImpl->m_dwExStyle & ~LVS_EX_LABELTIP));
  return static_cast<LRESULT>(old);
}

// The code arrives in the rectangle's left field; only these three are passed on, and any other
// gets 0.
LRESULT CListCtrlEx::OnGetItemRect(WPARAM, LPARAM lParam) {
  const auto* r = reinterpret_cast<const RECT*>(lParam);
  if (r == nullptr || (r->left != LVIR_BOUNDS && r->left != LVIR_ICON && r->left != LVIR_LABEL)) return 0;
  return Default();
}

LRESULT CListCtrlEx::OnSetImageList(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = Default();
  // Done after the default handling, so that the header still has the arrow list its items' image
  // indexes refer to.
  if (static_cast<int>(wParam) == LVSIL_SMALL && lParam != 0 && m_pImpl->m_arrowImages.m_hImageList != nullptr)
    if (CHeaderCtrl* header = GetHeaderCtrl()) header->SetImageList(&m_pImpl->m_arrowImages);
  return result;
}

// The list view asks stage by stage: the first two answers request a call for each item and then
// for each sub-item. There DrawCell paints the whole cell and the default drawing is skipped.
void CListCtrlEx::OnCustomDraw(NMHDR* header, LRESULT* result) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
    case CDDS_ITEMPREPAINT: *result = CDRF_NOTIFYSUBITEMDRAW; break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      m_pImpl->DrawCell(CDC::FromHandle(cd->nmcd.hdc), static_cast<int>(cd->nmcd.dwItemSpec), cd->iSubItem);
      *result = CDRF_SKIPDEFAULT;
      break;
    default: *result = CDRF_DODEFAULT; break;
  }
}

// Serves single and double clicks. The parent is told of a click on any cell, with flags for
// whether the point was on the check box or the image. The notice lives on the stack, which is
// enough because SendMessage returns only when the parent is done.
BOOL CListCtrlEx::OnClick(NMHDR* header, LRESULT* result) {
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(header);
  CellCheckNotify notice{-1, -1, false, false};
  LVHITTESTINFO hit{click->ptAction, 0, -1, -1};
  SubItemHitTest(&hit);
  if (hit.iItem >= 0 && hit.iSubItem >= 0) {
    notice.m_nRow = hit.iItem;
    notice.m_nColumn = hit.iSubItem;
    RECT cell;
    if (m_pImpl->CellRect(hit.iItem, hit.iSubItem, &cell)) {
      const ListCellInfo info = *m_pImpl->QueryCellInfo(hit.iItem, hit.iSubItem);
      RECT exact;
      notice.m_bOnCheckBox = m_pImpl->CheckBoxRect(info, cell, &exact, nullptr) && PtInRect(&exact, click->ptAction);
      notice.m_bOnImage = m_pImpl->ImageRect(info, cell, &exact, nullptr) && PtInRect(&exact, click->ptAction);
    }
    if (CWnd* parent = GetParent())
      parent->SendMessage(WM_LIST_CHECKCHANGED, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&notice));
  }
  *result = 0;
  return FALSE;
}

// The sub-item is rewritten from the shown index to the logical one in place, so the parent, which
// gets the notification next, sees the logical number. The first click on a column sorts it as c +
// 1, and further clicks turn the sign: for logical 2 that is 3, -3, 3.
BOOL CListCtrlEx::OnColumnClick(NMHDR* header, LRESULT* result) {
  auto* click = reinterpret_cast<NMLISTVIEW*>(header);
  if (click->iSubItem == m_pImpl->m_nNoSortColumn) return FALSE;
  const int c = m_pImpl->GetLogicalColumn(click->iSubItem);
  click->iSubItem = c;
  m_pImpl->m_nSortColumn = m_pImpl->m_nSortColumn == c + 1 ? -(c + 1) : c + 1;
  m_pImpl->UpdateHeaderArrows();
  *result = 0;
  return FALSE;
}

// Supplies the text and image the list view asks for from the parent's answer for the cell. The
// text is cut to the given buffer, with room for the terminating zero.
void CListCtrlEx::OnGetDispInfo(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMLVDISPINFOA*>(header);
  *result = 0;
  if (!(info->item.mask & (LVIF_TEXT | LVIF_IMAGE))) return;
  const ListCellInfo* cell = m_pImpl->QueryCellInfo(info->item.iItem, info->item.iSubItem);
  if ((info->item.mask & LVIF_TEXT) && info->item.pszText != nullptr && info->item.cchTextMax > 0) {
    const std::string& text = cell->m_strText.str();
    const size_t n = std::min(text.size(), static_cast<size_t>(info->item.cchTextMax - 1));
    std::memcpy(info->item.pszText, text.data(), n);
    info->item.pszText[n] = '\0';
  }
  if (info->item.mask & LVIF_IMAGE) {
    info->item.iImage = cell->m_nImage;
    if (cell->m_bCheckBox) {
      info->item.mask |= LVIF_STATE;
      info->item.stateMask = LVIS_STATEIMAGEMASK;
      // The state image's one-based index sits in bits 12 to 15, so 0x1000 is the first image,
      // unchecked, and 0x2000 the second, checked.
      info->item.state = (cell->m_nCheckState & DFCS_CHECKED) ? 0x2000 : 0x1000;
    }
  }
}

BOOL CListCtrlEx::OnCacheHint(NMHDR*, LRESULT*) { return FALSE; }

LRESULT CListCtrlEx::OnDestroyMessage(WPARAM, LPARAM) {
  SendMessage(LVM_DELETEALLITEMS);
  return Default();
}

// The empty space above and below the rows shows the sort column's strip, which OnEraseBackground
// paints at the scrolled position. It is therefore repainted after each scroll. With no rows, both
// rectangles run from the header to the bottom of the client area.
LRESULT CListCtrlEx::OnHScroll(WPARAM, LPARAM) {
  const LRESULT result = Default();
  const int sorted = std::abs(m_pImpl->m_nSortColumn) - 1;
  if (m_pImpl->m_nSortColumn != 0 && sorted < static_cast<int>(m_pImpl->m_columns.size()) &&
      m_pImpl->m_columns[static_cast<size_t>(sorted)]->shown) {
    RECT client, header{0, 0, 0, 0}, first, last;
    GetClientRect(&client);
    if (CHeaderCtrl* h = GetHeaderCtrl()) h->GetWindowRect(&header), ScreenToClient(&header);
    const int count = GetItemCount();
    int firstTop = client.bottom, lastBottom = header.bottom;
    if (count > 0 && GetItemRect(GetTopIndex(), &first, LVIR_BOUNDS)) firstTop = first.top;
    if (count > 0 && GetItemRect(count - 1, &last, LVIR_BOUNDS)) lastBottom = last.bottom;
    const RECT above{client.left, header.bottom, client.right, firstTop};
    const RECT below{client.left, lastBottom, client.right, client.bottom};
    if (!IsRectEmpty(&above)) InvalidateRect(&above, TRUE);
    if (!IsRectEmpty(&below)) InvalidateRect(&below, TRUE);
  }
  return result;
}

LRESULT CListCtrlEx::OnKeyDown(WPARAM wParam, LPARAM) {
  // The space bar turns the focused row's check, and the selected rows all take that same new
  // value instead of each turning its own. The default handling is skipped so that it does not act
  // on the key as well.
  if (wParam == 0x20 && (m_pImpl->m_dwExStyle & LVS_EX_CHECKBOXES)) {
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    if (focused < 0) return Default();
    const BOOL check = !GetCheck(focused);
    SetCheck(focused, check);
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) SetCheck(row, check);
    return 0;
  }
  return Default();
}

// The first selected row gets the focus mark when the list gains the focus, and OnKillFocus takes
// it away again. Both run after the default handling, so their change is the last one.
LRESULT CListCtrlEx::OnSetFocus(WPARAM, LPARAM) {
  const LRESULT result = Default();
  const int row = GetNextItem(-1, LVNI_SELECTED);
  if (row >= 0) SetItemState(row, LVIS_FOCUSED, LVIS_FOCUSED);
  return result;
}

LRESULT CListCtrlEx::OnKillFocus(WPARAM, LPARAM) {
  const LRESULT result = Default();
  const int row = GetNextItem(-1, LVNI_SELECTED);
  if (row >= 0) SetItemState(row, 0, LVIS_FOCUSED);
  return result;
}

LRESULT CListCtrlEx::OnLButtonDown(WPARAM, LPARAM lParam) {
  // The coordinates are read as signed words, since a point left of or above the client area is
  // negative.
  LVHITTESTINFO hit{{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))}, 0, -1, -1};
  SubItemHitTest(&hit);
  LRESULT result = 0;
  if (hit.iItem >= 0 && (m_pImpl->m_dwExStyle & LVS_EX_CHECKBOXES) && (hit.flags & LVHT_ONITEMSTATEICON)) {
    // A click on the box of a selected row gives all selected rows the same new check; on another
    // row it changes that row alone. The default handling is skipped, so the selection stays as it
    // was.
    const BOOL check = !GetCheck(hit.iItem);
    if (GetItemState(hit.iItem, LVIS_SELECTED) & LVIS_SELECTED) {
      for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) SetCheck(row, check);
    } else {
      SetCheck(hit.iItem, check);
    }
  } else {
    result = Default();
  }
  m_pImpl->UpdateHotRow(hit);
  return result;
}

// The second press of a quick pair arrives as this message and not as WM_LBUTTONDOWN, so the box
// is handled here too; two fast clicks then turn it twice.
LRESULT CListCtrlEx::OnLButtonDblClk(WPARAM, LPARAM lParam) {
  LVHITTESTINFO hit{{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))}, 0, -1, -1};
  HitTest(&hit);
  if (hit.iItem >= 0 && (m_pImpl->m_dwExStyle & LVS_EX_CHECKBOXES) && (hit.flags & LVHT_ONITEMSTATEICON)) {
    const BOOL check = !GetCheck(hit.iItem);
    if (GetItemState(hit.iItem, LVIS_SELECTED) & LVIS_SELECTED) {
      for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) SetCheck(row, check);
    } else {
      SetCheck(hit.iItem, check);
    }
    return 0;
  }
  return Default();
}

LRESULT CListCtrlEx::OnLButtonUp(WPARAM, LPARAM) { return Default(); }

LRESULT CListCtrlEx::OnSysColorChange(WPARAM, LPARAM) {
  const LRESULT result = Default();
  if (m_pImpl->m_arrowImages.m_hImageList != nullptr) {
    // The grey text colour is fixed in the bitmaps, so they are made anew. The list must be
    // deleted first, or CreateArrowImages would return without doing anything.
    m_pImpl->m_arrowImages.DeleteImageList();
    m_pImpl->arrowUp_.DeleteObject();
    m_pImpl->arrowDown_.DeleteObject();
    m_pImpl->CreateArrowImages();
    if (CHeaderCtrl* header = GetHeaderCtrl()) header->SetImageList(&m_pImpl->m_arrowImages);
    m_pImpl->UpdateHeaderArrows();
  }
  const BOOL current = m_pImpl->m_bShadeSortColumn;
  // With the flag turned round, SetSortColumnShading sees a change and does not return early. If
  // the shading was on, its colour is then worked out again from the current background.
  m_pImpl->m_bShadeSortColumn = !current;
  m_pImpl->SetSortColumnShading(current, 0);
  return result;
}
