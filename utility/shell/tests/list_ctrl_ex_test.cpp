// The extended list control with a parent that describes its cells: every
// visible cell is asked for when the list paints, clicks on cells and check
// boxes come back to the parent, header clicks sort with the arrow and the
// sorted column is shaded, hidden columns keep their logical numbers, the
// space bar checks the selection, dividers do not move. Pictures go to
// renders/ in the build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "utility/shell/controls/list_ctrl_ex.h"
#include "utility/shell/app/tamsoview_resources.h"

namespace {

// The list is created with this id and the parent's message map listens for header clicks from it,
// so a list made with another id would sort without columnClicks hearing of it.
constexpr UINT kListId = 1011;

// One cell query as the parent received it. The column is the shown index, which differs from the
// logical number once a column to its left is hidden.
struct Request {
  int row;
  int column;
  bool selected;
};

// The owner of the data: the list holds only a row count, so text, check state, image and colours
// come from OnCellInfo whenever a cell is needed. It records what it hears for the tests to
// compare.
class Parent : public CWnd {
 public:
  std::vector<Request> requests;
  std::vector<CellCheckNotify> notices;
  std::vector<int> columnClicks;
  std::set<std::pair<int, int>> checked;  // cells with a ticked box
  // A COLORREF is laid out 0x00BBGGRR, so this value is full red and green: yellow.
  COLORREF yellowRow1Column2 = 0x00FFFF;
  bool transparentRow2 = false;
  CImageList* images = nullptr;

  // Answers by filling the structure behind lParam in place; fields left alone keep what the list
  // put there.
  LRESULT OnCellInfo(WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<ListCellInfo*>(lParam);
    requests.push_back({info->GetRow(), info->GetColumn(), info->m_bSelected});
    // The ampersand is deliberate: it would vanish from the drawn text if the list treated it as a
    // prefix.
    info->m_strText.Format("R%d&C%d", info->GetRow(), info->GetColumn());
    if (info->GetColumn() == 0) {
      // The tick is looked up on each query, so adding a cell to the set changes the box at the
      // next paint without telling the list.
      info->m_bCheckBox = true;
      info->m_nCheckState = checked.count({info->GetRow(), 0}) ? DFCS_CHECKED : 0;
    }
    if (info->GetColumn() == 1 && images != nullptr) {
      info->m_nImage = 0;
      info->m_pImageList = images;
    }
    if (info->GetRow() == 1 && info->GetColumn() == 2) info->m_crBack = yellowRow1Column2;
    if (info->GetRow() == 2 && transparentRow2) info->m_crBack = kNoPaint;
    return 0;
  }
  // The notice is copied, since the tests read it after the message has returned. It does not
  // alter the checked set; a test that wants a tick inserts it itself.
  LRESULT OnCheckChanged(WPARAM, LPARAM lParam) {
    notices.push_back(*reinterpret_cast<CellCheckNotify*>(lParam));
    return 0;
  }
  // iSubItem arrives here as the logical column, unlike the shown index of a cell query.
  void OnColumnClick(NMHDR* header, LRESULT*) {
    columnClicks.push_back(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Parent, CWnd)
  ON_MESSAGE(WM_LIST_GETCELLINFO, OnCellInfo)
  ON_MESSAGE(WM_LIST_CHECKCHANGED, OnCheckChanged)
  ON_NOTIFY(LVN_COLUMNCLICK, kListId, OnColumnClick)
END_MESSAGE_MAP()

LPARAM At(int x, int y) { return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))); }

class ListCtrlExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTamsoviewResources();
    ASSERT_TRUE(parent.CreateEx(0, "parent", WS_POPUP, RECT{0, 0, 460, 200}, nullptr, 0));
  }
  void TearDown() override {
    // The list goes first, while the parent window it was created in still exists.
    owned.reset();
    parent.DestroyWindow();
  }
  CListCtrlEx& L() { return *owned; }
  // A fresh control for each list (the control keeps its columns for its life).
  void Make(int columns, int rows, DWORD style = 0, DWORD exStyle = LVS_EX_FULLROWSELECT) {
    // The assignment destroys the previous control before the new one is created under the same
    // parent and id, so Make can be called repeatedly within one test.
    owned = std::make_unique<CListCtrlEx>();
    // LVS_OWNERDATA makes this a virtual list: rows are never inserted, and SetItemCount below is
    // all it learns of them.
    ASSERT_TRUE(L().Create(WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_ALIGNLEFT | style, RECT{0, 0, 460, 200},
                            &parent, kListId));
    L().SetExtendedStyle(exStyle);
    for (int c = 0; c < columns; ++c) {
      const std::string title = "Col" + std::to_string(c);
      // Each width is one pixel more than the last (column 5 is 55, column 6 is 56), so a width
      // alone tells which column was answered.
      L().InsertColumn(c, title.c_str(), LVCFMT_LEFT, 50 + c);
    }
    L().SetItemCount(rows);
  }
  // grab() paints before it returns, so the cell queries are complete afterwards. Tests that
  // examine them clear parent.requests just before calling this.
  QImage Render(const std::string& name) {
    const QImage image = L().GetWidget()->grab().toImage();
    QDir().mkpath(TAMSO_RENDER_DIR);
    image.save(QString::fromStdString(std::string(TAMSO_RENDER_DIR) + "/" + name + ".png"));
    return image;
  }
  // Takes the shown index. The click test relies on column 0 giving that one cell and not the
  // whole row. The check is an EXPECT because an ASSERT cannot be used in a function that returns
  // a value.
  RECT Cell(int row, int shown) {
    RECT r;
    EXPECT_TRUE(L().GetSubItemRect(row, shown, LVIR_BOUNDS, &r));
    return r;
  }
  // Presses and releases in the middle of a header item, well away from the dividers. The index is
  // the shown one: with column 5 hidden, 5 hits logical column 6.
  void ClickHeader(int shown) {
    CHeaderCtrl* header = L().GetHeaderCtrl();
    RECT r;
    ASSERT_TRUE(header->GetItemRect(shown, &r));
    const LPARAM p = At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    header->SendMessage(WM_LBUTTONDOWN, 0, p);
    header->SendMessage(WM_LBUTTONUP, 0, p);
  }

  Parent parent;
  std::unique_ptr<CListCtrlEx> owned;
};

TEST_F(ListCtrlExTest, PaintingAsksTheParentForEveryVisibleCell) {
  Make(4, 3);
  L().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  // Drops queries made during set-up, so that only the ones from painting count.
  parent.requests.clear();
  const QImage image = Render("list_ctrl_ex_cells");
  // Sets are compared because the order of the queries, or a cell asked for twice, does not matter
  // here.
  std::set<std::pair<int, int>> asked;
  for (const Request& r : parent.requests) asked.insert({r.row, r.column});
  std::set<std::pair<int, int>> all;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 4; ++c) all.insert({row, c});
  EXPECT_EQ(asked, all);
  // The parent's background for one cell; the rest take the window colour.
  // Without the focus and without LVS_SHOWSELALWAYS no cell is selected.
  const RECT yellow = Cell(1, 2);
  // Sampled near the top right corner, clear of the left-aligned text.
  EXPECT_EQ(afx::ColourRef(image.pixel(yellow.right - 3, yellow.top + 2)), 0x00FFFFu);
  const RECT plain = Cell(2, 3);
  EXPECT_EQ(afx::ColourRef(image.pixel(plain.right - 3, plain.top + 2)), GetSysColor(COLOR_WINDOW));
  for (const Request& r : parent.requests) EXPECT_FALSE(r.selected);
}

TEST_F(ListCtrlExTest, SelectionShowsInColumnZeroOnlyWithoutFullRowSelect) {
  struct Case {
    DWORD style;
    DWORD exStyle;
    bool focus;
    std::set<int> selectedColumns;
  };
  // Full row select widens the selection from column 0 to the whole row; losing the focus removes
  // it unless LVS_SHOWSELALWAYS is set.
  const Case cases[] = {
      {0, 0, true, {0}},
      {0, LVS_EX_FULLROWSELECT, true, {0, 1, 2}},
      {0, LVS_EX_FULLROWSELECT, false, {}},
      {LVS_SHOWSELALWAYS, LVS_EX_FULLROWSELECT, false, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    Make(3, 2, c.style, c.exStyle);
    L().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    if (c.focus) L().SetFocus();
    else parent.SetFocus();
    parent.requests.clear();
    const QImage image = Render("list_ctrl_ex_selection");
    std::set<int> selected;
    for (const Request& r : parent.requests)
      if (r.selected) {
        EXPECT_EQ(r.row, 1);
        selected.insert(r.column);
      }
    EXPECT_EQ(selected, c.selectedColumns) << c.exStyle << " " << c.focus;
    // The background is sampled in column 1, so the case that selects column 0 alone has nothing
    // to compare. A selection kept without the focus is drawn in the button face colour, not the
    // highlight.
    if (c.selectedColumns.count(1) != 0) {
      const RECT cell = Cell(1, 1);
      EXPECT_EQ(afx::ColourRef(image.pixel(cell.right - 2, cell.top + 2)),
                GetSysColor(c.focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    }
  }
}

TEST_F(ListCtrlExTest, ShadeOfTheSortedColumnFollowsTheBackground) {
  struct Case {
    COLORREF background;
    COLORREF shade;
  };
  // White gives 255 - 8 = 247 (0xF7) in each channel. The last case uses integer division and
  // reaches the top of the range exactly: 231 + 23 = 254, 232 + 23 = 255, 100 + 10 = 110.
  const Case cases[] = {
      {0xFFFFFF, 0xF7F7F7},  // every channel above 240: minus 8
      {0x000000, 0x000000},  // c + c/10
      {RGB(231, 232, 100), RGB(254, 255, 110)},
  };
  for (const Case& c : cases) {
    Make(3, 2);
    L().SetBkColor(c.background);
    L().Impl().SetSortColumnShading(TRUE, 2);
    EXPECT_EQ(L().Impl().m_crSortColumnShade, c.shade) << std::hex << c.background;
    EXPECT_TRUE(L().Impl().m_bShadeSortColumn);
  }
  // A display of 8 bits per pixel refuses shading.
  afx::SetScreenBitsPerPixel(8);
  Make(3, 2);
  L().Impl().SetSortColumnShading(TRUE, 2);
  EXPECT_FALSE(L().Impl().m_bShadeSortColumn);
  // The colour depth is not part of the fixture, so it is put back for the tests that follow.
  afx::SetScreenBitsPerPixel(32);
}

TEST_F(ListCtrlExTest, TheShadedStripFillsTheEmptyAreaUnderTheSortedColumn) {
  Make(3, 2);
  L().Impl().SetSortColumnShading(TRUE, 2);  // logical column 1 ascending
  const QImage image = Render("list_ctrl_ex_shaded");
  const RECT sorted = Cell(1, 1);
  // Row 1 is the last row, so 20 pixels under it no cell is painted, only the strip.
  const int below = sorted.bottom + 20;
  EXPECT_EQ(afx::ColourRef(image.pixel((sorted.left + sorted.right) / 2, below)), 0xF7F7F7u);
  EXPECT_EQ(afx::ColourRef(image.pixel(sorted.left - 3, below)), 0xFFFFFFu);
  EXPECT_EQ(afx::ColourRef(image.pixel(sorted.right + 3, below)), 0xFFFFFFu);
  // The sorted column's cells take the shade too.
  EXPECT_EQ(afx::ColourRef(image.pixel(sorted.right - 2, sorted.top + 2)), 0xF7F7F7u);
}

TEST_F(ListCtrlExTest, HeaderClicksSortAscendingThenDescendingWithTheArrow) {
  Make(4, 2);
  // This number is a zero-based logical column, whereas the sort column counts from 1 with its
  // sign as the direction: 2 is column 1 ascending, -2 the same descending, 0 no sorting.
  L().Impl().m_nNoSortColumn = 3;
  L().Impl().SetSortArrows(TRUE, 0);
  struct Step {
    int shown;
    int sortAfter;
  };
  // Repeated clicks on column 1 flip the sign, and a new column starts ascending. The click on
  // column 3, which may not sort, leaves the 3 that column 2 had set.
  const Step steps[] = {{1, 2}, {1, -2}, {1, 2}, {2, 3}, {3, 3}, {0, 1}};
  for (const Step& s : steps) {
    ClickHeader(s.shown);
    EXPECT_EQ(L().Impl().m_nSortColumn, s.sortAfter) << s.shown;
  }
  // Every click reached the parent; the unsortable column's too.
  EXPECT_EQ(parent.columnClicks, (std::vector<int>{1, 1, 1, 2, 3, 0}));
  HDITEM item{};
  item.mask = HDI_FORMAT | HDI_IMAGE;
  L().GetHeaderCtrl()->GetItem(0, &item);
  EXPECT_EQ(item.iImage, L().Impl().m_nArrowUpImage);
  EXPECT_EQ(item.fmt, HDF_STRING | HDF_BITMAP_ON_RIGHT | HDF_IMAGE);
  // Column 1 was sorted earlier; its format is plain text again, so the arrow was taken off when
  // the sort moved.
  L().GetHeaderCtrl()->GetItem(1, &item);
  EXPECT_EQ(item.fmt, HDF_STRING);
  ClickHeader(0);
  L().GetHeaderCtrl()->GetItem(0, &item);
  EXPECT_EQ(item.iImage, L().Impl().m_nArrowDownImage);
  // The arrows are the grey triangles of bitmaps 219 (up) and 218 (down).
  const QImage up = afx::ImageListImage(L().Impl().m_arrowImages, L().Impl().m_nArrowUpImage);
  // The upward triangle has its tip at (4, 0) and its lower left corner at (0, 4), which leaves
  // the top left pixel transparent.
  EXPECT_EQ(qAlpha(up.pixel(0, 0)), 0);
  EXPECT_EQ(afx::ColourRef(up.pixel(4, 0)), GetSysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(afx::ColourRef(up.pixel(0, 4)), GetSysColor(COLOR_GRAYTEXT));
  Render("list_ctrl_ex_sorted");
}

TEST_F(ListCtrlExTest, HiddenColumnsKeepTheirLogicalNumbers) {
  Make(9, 2);
  L().Impl().SetColumnHideable(5, TRUE);
  L().Impl().ShowColumn(5, FALSE);
  EXPECT_EQ(L().GetHeaderCtrl()->GetItemCount(), 8);
  // Widths are asked for by logical number: the hidden column reports 0 and column 6 keeps its 56,
  // although the header now shows it at place 5.
  EXPECT_EQ(L().GetColumnWidth(5), 0);
  EXPECT_EQ(L().GetColumnWidth(6), 56);
  char title[32] = {};
  LVCOLUMNA column{LVCF_TEXT | LVCF_WIDTH, 0, 0, title, sizeof title, 0, 0, 0};
  // The full description still holds the title and the width of 55; showing the column again
  // restores them.
  EXPECT_TRUE(L().GetColumn(5, &column));
  EXPECT_STREQ(title, "Col5");
  EXPECT_EQ(column.cx, 55);
  parent.requests.clear();
  Render("list_ctrl_ex_hidden");
  // Eight columns remain, so the shown indices run from 0 to 7. The parent must map them itself if
  // it keeps its data by logical column.
  int maxColumn = -1;
  for (const Request& r : parent.requests) maxColumn = std::max(maxColumn, r.column);
  EXPECT_EQ(maxColumn, 7);  // shown indices
  // A click on the shown column 5 is logical column 6 for the parent.
  ClickHeader(5);
  EXPECT_EQ(parent.columnClicks, std::vector<int>{6});
  // Logical column 6, counted from 1, ascending.
  EXPECT_EQ(L().Impl().m_nSortColumn, 7);
  L().Impl().ShowColumn(5, TRUE);
  EXPECT_EQ(L().GetHeaderCtrl()->GetItemCount(), 9);
  EXPECT_EQ(L().GetColumnWidth(5), 55);
  HDITEM item{};
  item.mask = HDI_TEXT;
  item.pszText = title;
  item.cchTextMax = sizeof title;
  L().GetHeaderCtrl()->GetItem(5, &item);
  EXPECT_STREQ(title, "Col5");
  // Column 0 is hideable only with LVS_OWNERDRAWFIXED; a column that is not
  // hideable stays.
  L().Impl().SetColumnHideable(0, TRUE);
  L().Impl().ShowColumn(0, FALSE);
  L().Impl().ShowColumn(4, FALSE);
  EXPECT_EQ(L().GetHeaderCtrl()->GetItemCount(), 9);
}

TEST_F(ListCtrlExTest, DeletingColumnsMovesTheSortState) {
  Make(4, 1);
  L().Impl().SetSortColumn(-3);  // logical 2 descending
  // Column 3 lies to the right of the sorted one, so nothing shifts. Deleting column 0 then moves
  // the sorted column from 2 to 1 (-3 becomes -2), and inserting at 0 moves it back, with the
  // direction kept throughout.
  L().DeleteColumn(3);
  EXPECT_EQ(L().Impl().m_nSortColumn, -3);
  L().DeleteColumn(0);
  EXPECT_EQ(L().Impl().m_nSortColumn, -2);
  L().InsertColumn(0, "New", LVCFMT_LEFT, 40);
  EXPECT_EQ(L().Impl().m_nSortColumn, -3);
  // This is the sorted column itself, so sorting ends.
  L().DeleteColumn(2);
  EXPECT_EQ(L().Impl().m_nSortColumn, 0);
  EXPECT_FALSE(L().DeleteColumn(7));
}

TEST_F(ListCtrlExTest, ClicksOnCellsReachTheParent) {
  CImageList images;
  images.Create(8, 8, ILC_COLOR24, 1, 0);
  CBitmap strip;
  strip.CreateBitmap(8, 8, 1, 32, nullptr);
  images.Add(&strip, CLR_NONE);
  parent.images = &images;
  Make(3, 3);
  const RECT c0 = Cell(1, 0), c1 = Cell(1, 1);
  const int mid = (c0.top + c0.bottom) / 2;
  struct Case {
    int x, y;
    size_t messages;
    int row, column;
    bool onCheck, onImage;
  };
  // The last case clicks 10 pixels under the final row, where no cell is hit and the parent must
  // hear nothing.
  const Case cases[] = {
      {static_cast<int>(c0.left) + 3, mid, 1, 1, 0, true, false},        // the check box
      {static_cast<int>(c0.right) - 4, mid, 1, 1, 0, false, false},      // the text of column 0
      {static_cast<int>(c1.left) + 3, mid, 1, 1, 1, false, true},        // the image
      {static_cast<int>(c1.left) + 3, static_cast<int>(Cell(2, 0).bottom) + 10, 0, 0, 0, false, false},  // below
  };
  for (const Case& c : cases) {
    parent.notices.clear();
    // The press alone brings the notice; no release is sent.
    L().SendMessage(WM_LBUTTONDOWN, 0, At(c.x, c.y));
    ASSERT_EQ(parent.notices.size(), c.messages) << c.x << "," << c.y;
    if (c.messages == 0) continue;
    EXPECT_EQ(parent.notices[0].m_nRow, c.row);
    EXPECT_EQ(parent.notices[0].m_nColumn, c.column);
    EXPECT_EQ(parent.notices[0].m_bOnCheckBox, c.onCheck);
    EXPECT_EQ(parent.notices[0].m_bOnImage, c.onImage);
  }
  // A double click gives a second notice.
  parent.notices.clear();
  L().SendMessage(WM_LBUTTONDOWN, 0, At(c0.left + 3, mid));
  L().SendMessage(WM_LBUTTONDBLCLK, 0, At(c0.left + 3, mid));
  EXPECT_EQ(parent.notices.size(), 2u);
  // The parent keeps the check state; the drawn box follows it.
  parent.checked.insert({1, 0});
  const QImage image = Render("list_ctrl_ex_checked");
  int ink = 0;
  // Searches a square as wide as the row is high at the cell's left end, where the check box is
  // drawn, for pixels in the tick's colour.
  for (int y = c0.top; y < c0.bottom; ++y)
    for (int x = c0.left; x < c0.left + (c0.bottom - c0.top); ++x)
      ink += afx::ColourRef(image.pixel(x, y)) == GetSysColor(COLOR_BTNTEXT);
  EXPECT_GT(ink, 6);
  // The image list is local to this test, while the control lives until TearDown; a later cell
  // query must not hand out a dead pointer.
  parent.images = nullptr;
}

TEST_F(ListCtrlExTest, SpaceChecksEverySelectedRowLikeTheFocusedOne) {
  Make(2, 5, 0, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
  for (int row : {1, 2, 3}) L().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  // Row 2 starts checked while the focused row 1 does not. Toggling each row separately would
  // clear row 2; copying the focused row's new state leaves all three checked.
  L().SetCheck(2, TRUE);
  // The mask names only the focus bit, so the row stays selected.
  L().SetItemState(1, LVIS_FOCUSED, LVIS_FOCUSED);
  L().SendMessage(WM_KEYDOWN, 0x20, 0);
  for (int row : {1, 2, 3}) EXPECT_TRUE(L().GetCheck(row)) << row;
  EXPECT_FALSE(L().GetCheck(0));
  EXPECT_FALSE(L().GetCheck(4));
}

TEST_F(ListCtrlExTest, DividersNeitherDragNorAutoSize) {
  Make(3, 2);
  CHeaderCtrl* header = L().GetHeaderCtrl();
  RECT r;
  header->GetItemRect(0, &r);
  const int before = L().GetColumnWidth(0);
  header->SendMessage(WM_LBUTTONDOWN, 0, At(r.right, 5));
  header->SendMessage(WM_MOUSEMOVE, 0, At(r.right + 40, 5));
  header->SendMessage(WM_LBUTTONUP, 0, At(r.right + 40, 5));
  // A double click on a divider normally fits the column to its contents.
  header->SendMessage(WM_LBUTTONDBLCLK, 0, At(r.right, 5));
  EXPECT_EQ(L().GetColumnWidth(0), before);
  // A plain list view lets the same drag resize.
  CListCtrl plain;
  // The control experiment: the same kind of messages widen an ordinary list's column from 50 to
  // 90, so the unchanged width above is not due to messages that missed the divider.
  ASSERT_TRUE(plain.Create(WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, RECT{0, 0, 300, 100}, &parent, 5));
  plain.InsertColumn(0, "A", LVCFMT_LEFT, 50);
  plain.GetHeaderCtrl()->SendMessage(WM_LBUTTONDOWN, 0, At(50, 5));
  plain.GetHeaderCtrl()->SendMessage(WM_MOUSEMOVE, 0, At(90, 5));
  plain.GetHeaderCtrl()->SendMessage(WM_LBUTTONUP, 0, At(90, 5));
  EXPECT_EQ(plain.GetColumnWidth(0), 90);
  plain.DestroyWindow();
}

TEST_F(ListCtrlExTest, DisplayInformationComesFromTheCellQuery) {
  Make(2, 2);
  // The virtual list stores no text, so this too has to be asked of the parent.
  EXPECT_EQ(L().GetItemText(1, 1), "R1&C1");
  parent.checked.insert({0, 0});
  NMLVDISPINFOA info{};
  info.hdr = NMHDR{L().m_hWnd, kListId, LVN_GETDISPINFOA};
  info.item.mask = LVIF_IMAGE;
  info.item.iItem = 0;
  info.item.iSubItem = 0;
  // The parent's map has no entry for this notification, so the answer comes from the list
  // control, which queries the parent for the cell.
  parent.SendMessage(WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.item.mask, LVIF_IMAGE | LVIF_STATE);
  // State image 2, the ticked box, in bits 12 to 15: 2 << 12 = 0x2000. The state bit was added to
  // a mask that asked only for the image.
  EXPECT_EQ(info.item.state, 0x2000u);
  EXPECT_EQ(info.item.stateMask, LVIS_STATEIMAGEMASK);
}

TEST_F(ListCtrlExTest, AnAmpersandIsDrawnAsItIs) {
  // The cell "R0&C0" shows its ampersand: drawn like "R0&C0" without
  // prefixes, not like "R0C0" with an underlined C.
  Make(1, 1);
  // Wide enough that the text is not shortened, which would spoil the width comparison.
  L().SetColumnWidth(0, 200);
  const QImage image = Render("list_ctrl_ex_ampersand");
  const RECT cell = Cell(0, 0);
  // Distance between the leftmost and rightmost pixels in the text colour. A lost ampersand makes
  // it smaller; an area without ink gives -100001, which matches no real text.
  auto inkWidth = [](const QImage& picture, const RECT& area) {
    int left = 100000, right = -1;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (afx::ColourRef(picture.pixel(x, y)) == GetSysColor(COLOR_WINDOWTEXT)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    return right - left;
  };
  // Starts 20 pixels into the cell to leave out the check box that column 0 carries.
  const RECT text{cell.top - cell.top + cell.left + 20, cell.top, cell.right, cell.bottom};
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(200, cell.bottom - cell.top, 1, 32, nullptr);
  HGDIOBJ old = dc.SelectObject(bitmap.m_hObject);
  dc.FillSolidRect(0, 0, 200, cell.bottom - cell.top, 0xFFFFFF);
  // The reference text must use the list's own font, or the two widths could not be compared.
  dc.SelectObject(L().GetFont());
  RECT r{0, 0, 200, cell.bottom - cell.top};
  dc.DrawText("R0&C0", -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_BOTTOM);
  const int expected = inkWidth(*dc.Target(), RECT{0, 0, 200, cell.bottom - cell.top});
  // A bitmap should not be destroyed while selected into a device context, and this one, declared
  // later, is destroyed before dc.
  dc.SelectObject(old);
  EXPECT_EQ(inkWidth(image, text), expected);
}

}  // namespace
