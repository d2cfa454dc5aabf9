// The list box and the combo box: their strings, data and selection by
// message, kept with the window when a dialog's control is taken over by a
// CListBox; clicks, double clicks and keys as notifications to the parent;
// the combo box's dropped list; both painted in the system colours.
// Pictures go to renders/ in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "platform/afx/dialog.h"
#include "platform/afx/dialog_template.h"
#include "platform/afx/gdi.h"
#include "platform/afx/list_controls.h"

namespace {

constexpr UINT kListId = 1000;
constexpr UINT kComboId = 1001;
constexpr UINT kTemplate = 9201;

void Save(const QImage& image, const std::string& name) {
  QDir().mkpath(TAMSO_RENDER_DIR);
  image.save(QString::fromStdString(std::string(TAMSO_RENDER_DIR) + "/" + name + ".png"));
}

COLORREF At(const QImage& image, int x, int y) { return afx::ColourRef(image.pixel(x, y)); }

// Whether any pixel of the rectangle has the colour.
bool Shows(const QImage& image, const RECT& r, COLORREF colour) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (At(image, x, y) == colour) return true;
  return false;
}

// The parent records every command notification as "id:code".
class Parent : public CWnd {
 public:
  std::vector<std::string> heard;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    heard.push_back(std::to_string(LOWORD(wParam)) + ":" + std::to_string(HIWORD(wParam)));
    return CWnd::OnCommand(wParam, lParam);
  }
};

void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void Key(QWidget* w, int key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

class ListControlsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(parent.CreateEx(0, "parent", WS_POPUP, RECT{0, 0, 300, 200}, nullptr, 0)); }
  void TearDown() override { parent.DestroyWindow(); }
  Parent parent;
};

TEST_F(ListControlsTest, StringsDataAndSelectionByMessage) {
  CListBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_SORT, RECT{0, 0, 120, 80}, &parent, kListId));
  // Sorted without regard to letter case; each add answers its index.
  EXPECT_EQ(list.AddString("delta"), 0);
  EXPECT_EQ(list.AddString("Alpha"), 0);
  EXPECT_EQ(list.AddString("charlie"), 1);
  EXPECT_EQ(list.AddString("Bravo"), 1);
  // An insert goes where it is told, sorted or not; -1 appends.
  EXPECT_EQ(list.InsertString(-1, "<b>x</b>"), 4);
  ASSERT_EQ(list.GetCount(), 5);
  const char* order[] = {"Alpha", "Bravo", "charlie", "delta", "<b>x</b>"};
  for (int i = 0; i < 5; ++i) {
    CString text;
    list.GetText(i, text);
    EXPECT_STREQ(text, order[i]);
    EXPECT_EQ(list.GetTextLen(i), static_cast<int>(std::strlen(order[i])));
  }
  EXPECT_EQ(list.FindStringExact(-1, "CHARLIE"), 2);
  EXPECT_EQ(list.FindStringExact(2, "charlie"), 2);  // the search wraps round
  EXPECT_EQ(list.FindStringExact(-1, "char"), LB_ERR);

  EXPECT_EQ(list.GetCurSel(), LB_ERR);
  EXPECT_EQ(list.SetCurSel(3), 3);
  EXPECT_EQ(list.SetItemData(3, 0xBEEF), 0);
  EXPECT_EQ(list.GetItemData(3), 0xBEEFu);
  // An item's data holds a pointer whole.
  int somewhere = 0;
  const auto pointer = reinterpret_cast<DWORD_PTR>(&somewhere);
  EXPECT_EQ(list.SetItemData(4, pointer), 0);
  EXPECT_EQ(list.GetItemData(4), pointer);
  // Deleting a row before the selection moves it up with its row.
  EXPECT_EQ(list.DeleteString(0), 4);
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(list.GetItemData(2), 0xBEEFu);
  // Deleting the selected row leaves none; -1 clears and answers LB_ERR.
  list.SetCurSel(1);
  list.DeleteString(1);
  EXPECT_EQ(list.GetCurSel(), LB_ERR);
  list.SetCurSel(0);
  EXPECT_EQ(list.SetCurSel(-1), LB_ERR);
  EXPECT_EQ(list.GetCurSel(), LB_ERR);

  // Indexes that do not exist are refused.
  char buffer[16] = "untouched";
  EXPECT_EQ(list.GetText(7, buffer), LB_ERR);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(list.GetTextLen(-1), LB_ERR);
  EXPECT_EQ(list.DeleteString(9), LB_ERR);
  EXPECT_EQ(list.SetItemData(9, 1), LB_ERR);
  EXPECT_EQ(list.SetCurSel(3), LB_ERR);
  list.ResetContent();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(parent.heard.empty()) << "setting by message notifies no one";
}

TEST_F(ListControlsTest, ClicksKeysAndDoubleClicksNotifyWithLbsNotifyOnly) {
  for (const bool notify : {true, false}) {
    SCOPED_TRACE(notify);
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | (notify ? LBS_NOTIFY : 0), RECT{0, 0, 120, 80}, &parent, kListId));
    for (const char* s : {"one", "two", "three"}) list.AddString(s);
    const int h = list.GetItemHeight(0);
    ASSERT_GT(h, 0);
    parent.heard.clear();
    QWidget* w = list.GetWidget();
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, h + h / 2));  // row 1
    EXPECT_EQ(list.GetCurSel(), 1);
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, h + h / 2));  // the same row again: no change
    Mouse(w, QEvent::MouseButtonDblClick, QPoint(10, h + h / 2));
    Key(w, Qt::Key_Down);
    EXPECT_EQ(list.GetCurSel(), 2);
    Key(w, Qt::Key_Down);  // already the last row
    Mouse(w, QEvent::MouseButtonPress, QPoint(10, 3 * h + h / 2));  // below the rows: nothing
    Mouse(w, QEvent::MouseButtonDblClick, QPoint(10, 3 * h + h / 2));
    EXPECT_EQ(list.GetCurSel(), 2);
    const std::vector<std::string> expected =
        notify ? std::vector<std::string>{"1000:1", "1000:2", "1000:1"} : std::vector<std::string>{};
    EXPECT_EQ(parent.heard, expected);
    list.DestroyWindow();
  }
}

TEST_F(ListControlsTest, ListPaintsRowsWithTheSelectionInHighlightColours) {
  CListBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 120, 80}, &parent, kListId));
  for (const char* s : {"WWWW", "WWWW", "WWWW"}) list.AddString(s);
  list.SetCurSel(1);
  const int h = list.GetItemHeight(0);
  const QImage image = list.GetWidget()->grab().toImage();
  Save(image, "list_box");
  RECT row1{};
  ASSERT_EQ(list.GetItemRect(1, &row1), 1);
  EXPECT_EQ(row1.top, h);
  EXPECT_EQ(row1.bottom, 2 * h);
  // The selected row's band, end-exclusive; the rows around it and the
  // empty space below on the window colour.
  EXPECT_EQ(At(image, 119, h), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(At(image, 119, 2 * h - 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(At(image, 119, h - 1), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(At(image, 119, 2 * h), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(At(image, 60, 79), GetSysColor(COLOR_WINDOW));
  // Text: window text on row 0, highlight text on row 1, from x = 2.
  EXPECT_TRUE(Shows(image, RECT{2, 0, 60, h}, GetSysColor(COLOR_WINDOWTEXT)));
  EXPECT_TRUE(Shows(image, RECT{2, h, 60, 2 * h}, GetSysColor(COLOR_HIGHLIGHTTEXT)));
  EXPECT_FALSE(Shows(image, RECT{0, 0, 2, 3 * h}, GetSysColor(COLOR_WINDOWTEXT)));
  EXPECT_FALSE(Shows(image, RECT{0, 3 * h, 120, 80}, GetSysColor(COLOR_WINDOWTEXT)));
}

TEST_F(ListControlsTest, ListBorderAndScrollBarAsItsStylesAsk) {
  // 120 by 80 pixels; rows of one font height each, eight rows overflow.
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  const struct Case {
    const char* what;
    DWORD style, exStyle;
    int rows;
    int border;  // pixels on each side
    bool scrollBar;
  } cases[] = {
      {"no border, no bar", 0, 0, 8, 0, false},
      {"a plain border", WS_BORDER, 0, 2, 1, false},
      {"the sunken edge", 0, WS_EX_CLIENTEDGE, 2, 2, false},
      {"both: the edge", WS_BORDER, WS_EX_CLIENTEDGE, 2, 2, false},
      {"a bar asked, the rows fit", WS_BORDER | WS_VSCROLL, 0, 2, 1, false},
      {"a bar asked, the rows overflow", WS_BORDER | WS_VSCROLL, 0, 8, 1, true},
      {"rows overflow, no bar asked", WS_BORDER, 0, 8, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CListBox list;
    ASSERT_TRUE(list.CreateEx(c.exStyle, nullptr, WS_CHILD | WS_VISIBLE | LBS_NOTIFY | c.style, RECT{0, 0, 120, 80},
                              &parent, kListId));
    for (int i = 0; i < c.rows; ++i) list.AddString(("row " + std::to_string(i)).c_str());
    list.SetCurSel(0);
    const int h = list.GetItemHeight(0);
    ASSERT_GT(h, 0);
    ASSERT_LT(2 * h + 4, 80);
    ASSERT_GT(8 * h, 80);
    const QImage image = list.GetWidget()->grab().toImage();
    if (c.scrollBar) Save(image, "list_box_scroll_bar");
    // The border's colours on each side at mid height and mid width.
    const int b = c.border;
    if (b == 1) {
      for (const QPoint p : {QPoint(0, 40), QPoint(119, 40), QPoint(60, 0), QPoint(60, 79)})
        EXPECT_EQ(At(image, p.x(), p.y()), GetSysColor(COLOR_WINDOWFRAME)) << p.x() << "," << p.y();
    } else if (b == 2) {
      EXPECT_EQ(At(image, 0, 40), GetSysColor(COLOR_3DSHADOW));
      EXPECT_EQ(At(image, 60, 0), GetSysColor(COLOR_3DSHADOW));
      EXPECT_EQ(At(image, 1, 40), GetSysColor(COLOR_3DDKSHADOW));
      EXPECT_EQ(At(image, 119, 40), GetSysColor(COLOR_3DHILIGHT));
      EXPECT_EQ(At(image, 60, 79), GetSysColor(COLOR_3DHILIGHT));
      EXPECT_EQ(At(image, 118, 40), GetSysColor(COLOR_3DLIGHT));
    }
    // The selected row fills the client area's width: inside the border,
    // left of a shown bar; the item rectangle says the same in client terms.
    const int clientWidth = 120 - 2 * b - (c.scrollBar ? bar : 0);
    RECT row{};
    ASSERT_EQ(list.GetItemRect(0, &row), 1);
    EXPECT_EQ(row.right - row.left, clientWidth);
    EXPECT_EQ(At(image, b + clientWidth - 1, b + h / 2), GetSysColor(COLOR_HIGHLIGHT));
    if (b > 0) {
      EXPECT_NE(At(image, b - 1, b + h / 2), GetSysColor(COLOR_HIGHLIGHT));
    }
    // Where a bar shows, its band is not the rows' colours; else it is.
    const COLORREF band = At(image, 120 - b - bar / 2, 80 / 2);
    EXPECT_EQ(band != GetSysColor(COLOR_WINDOW) && band != GetSysColor(COLOR_HIGHLIGHT), c.scrollBar);
    // A click lands on the row under it, the border counted.
    parent.heard.clear();
    Mouse(list.GetWidget(), QEvent::MouseButtonPress, QPoint(b + 10, b + h + h / 2));
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(parent.heard, std::vector<std::string>{"1000:1"});
    if (c.scrollBar) {
      // The wheel moves the top row three rows a notch, no further than
      // the last full page; keys bring the selection back into view.
      QWheelEvent down(QPointF(20, 20), QPointF(list.GetWidget()->mapToGlobal(QPoint(20, 20))), QPoint(),
                       QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(list.GetWidget(), &down);
      EXPECT_EQ(list.GetTopIndex(), 3);
      QApplication::sendEvent(list.GetWidget(), &down);
      const int visible = (80 - 2 * b) / h;
      EXPECT_EQ(list.GetTopIndex(), 8 - visible);
      Key(list.GetWidget(), Qt::Key_Home);
      EXPECT_EQ(list.GetTopIndex(), 0);
      list.SetCurSel(7);
      EXPECT_EQ(list.GetTopIndex(), 8 - visible);
      // A click under the top row past the scroll: the row shown there.
      Mouse(list.GetWidget(), QEvent::MouseButtonPress, QPoint(b + 10, b + h / 2));
      EXPECT_EQ(list.GetCurSel(), 8 - visible);
    }
    list.DestroyWindow();
  }
}

TEST_F(ListControlsTest, ComboDropsItsListAndReportsTheChoiceInOrder) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{0, 0, 150, 22}, &parent, kComboId));
  for (const char* s : {"Open", "Shared", "WPA-PSK"}) combo.AddString(s);
  EXPECT_EQ(combo.SetCurSel(0), 0);
  EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR) << "an index out of range clears the selection";
  combo.SetCurSel(0);
  // An item's data holds a pointer whole.
  const auto pointer = reinterpret_cast<DWORD_PTR>(&combo);
  combo.SetItemData(1, pointer);
  EXPECT_EQ(combo.GetItemData(1), pointer);
  parent.heard.clear();

  Mouse(combo.GetWidget(), QEvent::MouseButtonPress, QPoint(140, 10));
  ASSERT_TRUE(combo.GetDroppedState());
  QWidget* drop = QApplication::activePopupWidget();
  ASSERT_NE(drop, nullptr);
  const int h = QFontMetrics(drop->font()).height();
  const QImage dropped = drop->grab().toImage();
  Save(dropped, "combo_dropped");
  EXPECT_EQ(dropped.height(), 3 * h + 2) << "three rows inside a one-pixel frame";
  EXPECT_EQ(At(dropped, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(At(dropped, 100, 1), GetSysColor(COLOR_HIGHLIGHT)) << "the current choice is lit";
  EXPECT_EQ(At(dropped, 100, 1 + h), GetSysColor(COLOR_WINDOW));

  Mouse(drop, QEvent::MouseMove, QPoint(20, 1 + 2 * h + 2));
  Mouse(drop, QEvent::MouseButtonRelease, QPoint(20, 1 + 2 * h + 2));
  QApplication::processEvents();
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_EQ(combo.GetCurSel(), 2);
  CString chosen;
  combo.GetLBText(2, chosen);
  EXPECT_STREQ(chosen, "WPA-PSK");
  EXPECT_EQ(parent.heard, (std::vector<std::string>{"1001:7", "1001:1", "1001:9", "1001:8"}));

  // Escape closes it as a cancel; the selection stays.
  parent.heard.clear();
  combo.ShowDropDown(TRUE);
  Key(QApplication::activePopupWidget(), Qt::Key_Down);
  Key(QApplication::activePopupWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(combo.GetCurSel(), 2);
  EXPECT_EQ(parent.heard, (std::vector<std::string>{"1001:7", "1001:10", "1001:8"}));

  // The field shows the chosen text in the window text colour left of the
  // button (the box does not have the focus).
  const QImage field = combo.GetWidget()->grab().toImage();
  Save(field, "combo_field");
  const int button = GetSystemMetrics(SM_CXVSCROLL);
  EXPECT_TRUE(Shows(field, RECT{3, 2, 150 - 2 - button, 20}, GetSysColor(COLOR_WINDOWTEXT)));
  EXPECT_EQ(At(field, 150 - 2 - button / 2, 4), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(field, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(At(field, 149, 21), GetSysColor(COLOR_BTNHIGHLIGHT));
}

// A dialog whose list box is taken over by a CListBox member after the
// template's control was filled: the strings stay with the window.
class SelectDialog : public CDialog {
 public:
  SelectDialog() : CDialog(kTemplate) {}
  CListBox list;
  std::vector<std::string> picked;

 protected:
  BOOL OnInitDialog() override {
    GetDlgItem(kListId)->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first card"));
    GetDlgItem(kListId)->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second card"));
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kListId, list); }
  void OnDoubleClick() {
    CString text;
    list.GetText(list.GetCurSel(), text);
    picked.push_back(text.str());
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelectDialog, CDialog)
  ON_LBN_DBLCLK(kListId, OnDoubleClick)
END_MESSAGE_MAP()

TEST(ListControlsTemplate, TemplateListBoxKeepsItsStringsWhenTakenOver) {
  afx::RegisterDialogTemplate({kTemplate, 0, 0, 160, 80, WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, "Adapter Select",
                               "MS Shell Dlg", 8,
                               {{afx::kListBoxClass, kListId, "", 5, 5, 150, 60,
                                 WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY}}});
  SelectDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  ASSERT_NE(dialog.list.m_hWnd, nullptr);
  EXPECT_EQ(dialog.list.GetCount(), 2);
  const int h = dialog.list.GetItemHeight(0);
  Mouse(dialog.list.GetWidget(), QEvent::MouseButtonPress, QPoint(5, h + 1));
  Mouse(dialog.list.GetWidget(), QEvent::MouseButtonDblClick, QPoint(5, h + 1));
  EXPECT_EQ(dialog.picked, std::vector<std::string>{"second card"});
  dialog.DestroyWindow();
}

}  // namespace
