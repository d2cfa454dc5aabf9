// The dialog "Select Adapter" on the framework: how the choice ends for no
// adapter, one, several (double click, Enter, Escape, close box), and the
// dialog as it is drawn (its size in dialog units, the list box of the
// labels in record order with its border, the selected row in the
// highlight colours, the scroll bar once the rows do not fit), rendered
// to renders/select_adapter_*.png, whose pixels Pillow reads as well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>

#include "adapterlib/tests/adapter_cards_fixture.h"
#include "platform/afx/gdi.h"
#include "platform/kernel/tests/run_folder.h"

namespace tamsolib {
namespace {

QColor SystemColour(int index) {
  const COLORREF c = GetSysColor(index);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Dialog units to pixels by the Windows rule, written here from its
// definition: the average width of the 52 Latin letters, rounded, and
// the cell height of the dialog's font.
// Tahoma 8 has the dialog base units 6 x 13 at 96 dots per inch, as on Windows.
QRect Pixels(int x, int y, int cx, int cy) {
  const double ux = 6 / 4.0, uy = 13 / 8.0;
  auto round = [](double v) { return int(v + 0.5); };
  return QRect(QPoint(round(x * ux), round(y * uy)), QPoint(round((x + cx) * ux) - 1, round((y + cy) * uy) - 1));
}

// A row's rectangle in the list's widget: LB_GETITEMRECT gives it in the
// client area, which lies inside the one-pixel border (SM_CXBORDER).
QRect RowRect(CListBox& list, int row) {
  RECT r{};
  EXPECT_NE(list.GetItemRect(row, &r), LB_ERR);
  const int border = GetSystemMetrics(SM_CXBORDER);
  return QRect(QPoint(r.left + border, r.top + border), QPoint(r.right - 1 + border, r.bottom - 1 + border));
}

void DoubleClick(CListBox& list, int row) {
  QWidget* widget = list.GetWidget();
  const QPoint at = RowRect(list, row).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

std::string Text(CListBox& list, int row) {
  CString text;
  list.GetText(row, text);
  return std::string(static_cast<LPCSTR>(text));
}

// Pillow's reading of a saved picture: "ok" when the list's one-pixel
// border on all four sides has the frame colour, and the band of a scroll
// bar's width inside its right border is (with a bar) or is not (without
// one) of other colours than the window's and the highlight's on most of
// its rows; else what differs.
std::string PillowReads(const std::string& png, const QRect& list, bool bar, const QColor& frame,
                        const QColor& window, const QColor& highlight) {
  const std::string script = png + ".py";
  std::ofstream(script) << R"(import sys
from PIL import Image
png, l, t, r, b, bar, fw, band = sys.argv[1], *map(int, sys.argv[2:8]), sys.argv[8]
frame, window, highlight = (tuple(int(band.split(',')[i][k:k + 2], 16) for k in (0, 2, 4)) for i in range(3))
img = Image.open(png).convert('RGB')
px = img.load()
mx, my = (l + r) // 2, (t + b) // 2
for name, at in (('left', (l, my)), ('right', (r, my)), ('top', (mx, t)), ('bottom', (mx, b))):
    if px[at] != frame:
        print('border', name, px[at]); sys.exit(0)
x = r - 1 - fw // 2
other = sum(1 for y in range(t + 1, b) if px[x, y] not in (window, highlight))
shown = other > (b - t - 1) * 3 // 4
print('ok' if shown == bool(bar) else 'scroll bar band: %d of %d rows of other colours' % (other, b - t - 1))
)";
  auto hex = [](const QColor& c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", c.red(), c.green(), c.blue());
    return std::string(text);
  };
  const std::string command = "/usr/bin/python3 '" + script + "' '" + png + "' " + std::to_string(list.left()) + " " +
                              std::to_string(list.top()) + " " + std::to_string(list.right()) + " " +
                              std::to_string(list.bottom()) + " " + (bar ? "1" : "0") + " " +
                              std::to_string(GetSystemMetrics(SM_CXVSCROLL)) + " " + hex(frame) + "," + hex(window) +
                              "," + hex(highlight);
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) out += line;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void Key(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

class AdapterSelectDialogTest : public AdapterCardsFixture {
 protected:
  void TearDown() override {
    EXPECT_EQ(fake_sdk::AttachedCount(), 0);
    AdapterCardsFixture::TearDown();
  }
  // `count` brand cards bound to ports; the card i has the interface id
  // "{...0i}" and, from the third on, a description of its own.
  void AddCards(int count) {
    for (int i = 0; i < count; ++i) {
      Card card{"000" + std::to_string(i), Id(i)};
      if (i >= 2) card.description = "Card " + std::to_string(i);
      AddCard(card, unsigned(i + 1));
      AddPort(card.interfaceId);
    }
  }
  static std::string Id(int i) { return "{00000000-0000-0000-0000-0000000000" + std::to_string(10 + i) + "}"; }
};

TEST_F(AdapterSelectDialogTest, HowTheChoiceEnds) {
  struct Case {
    const char* what;
    int cards;
    std::function<void(CAdapterSelectDlg&)> act;  // inside the running dialog
    INT_PTR result;
    std::string selected;  // SelectedAdapter's interface id afterwards
  };
  const Case cases[] = {
      {"no adapter: no dialog", 0, nullptr, 2, ""},
      {"one adapter: selected without a dialog", 1, nullptr, 1, Id(0)},
      {"a double click on the second row", 2, [](CAdapterSelectDlg& d) { DoubleClick(d.List(), 1); }, 1, Id(1)},
      {"a double click on the third of three", 3, [](CAdapterSelectDlg& d) { DoubleClick(d.List(), 2); }, 1,
       Id(2)},
      {"Enter on the selected row", 3,
       [](CAdapterSelectDlg& d) {
         d.List().SetCurSel(0);
         Key(d.GetWidget(), Qt::Key_Return);
       },
       1, Id(0)},
      {"Enter with no row selected does nothing; Escape then cancels", 2,
       [](CAdapterSelectDlg& d) {
         Key(d.GetWidget(), Qt::Key_Return);
         EXPECT_TRUE(d.InModalLoop());
         Key(d.GetWidget(), Qt::Key_Escape);
       },
       2, ""},
      {"a selected row and the close box", 2,
       [](CAdapterSelectDlg& d) {
         d.List().SetCurSel(1);
         d.GetWidget()->close();
       },
       2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AddCards(c.cards);
    CAdapterSelectDlg dialog;
    bool shown = false;
    QTimer::singleShot(0, [&] {
      shown = dialog.m_hWnd != nullptr;
      if (shown && c.act) c.act(dialog);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    QApplication::processEvents();
    EXPECT_EQ(shown, c.act != nullptr);
    EXPECT_EQ(std::string(SelectedAdapter.interfaceId), c.selected);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
  }
}

TEST_F(AdapterSelectDialogTest, TheDialogAsItIsDrawn) {
  for (int cards : {2, 5}) {
    SCOPED_TRACE(cards);
    TearDown();
    SetUp();
    AddCards(cards);
    CAdapterSelectDlg dialog;
    QImage image;
    QRect list, expectedDialog, expectedList, selectedRow, otherRow;
    std::vector<std::string> texts;
    bool scrollBar = false;
    QString caption;
    std::string png;
    QTimer::singleShot(0, [&] {
      QWidget* widget = dialog.List().GetWidget();
      ASSERT_NE(widget, nullptr);
      dialog.List().SetCurSel(1);
      for (int i = 0; i < dialog.List().GetCount(); ++i) texts.push_back(Text(dialog.List(), i));
      expectedDialog = Pixels(0, 0, 245, 50);
      expectedList = Pixels(7, 7, 231, 36);
      list = widget->geometry();
      const QPoint origin = widget->mapTo(dialog.GetWidget(), QPoint());
      selectedRow = RowRect(dialog.List(), 1).translated(origin);
      otherRow = RowRect(dialog.List(), 0).translated(origin);
      const QScrollBar* bar = widget->findChild<QScrollBar*>();
      scrollBar = bar != nullptr && bar->isVisible();
      caption = dialog.GetWidget()->windowTitle();
      image = dialog.GetWidget()->grab().toImage();
      png = tamso_testing::RunFolder(TAMSO_RENDER_DIR) + "/select_adapter_" + std::to_string(cards) + ".png";
      image.save(QString::fromStdString(png));
      dialog.EndDialog(IDCANCEL);
    });
    ASSERT_EQ(dialog.DoModal(), 2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(caption, "Select Adapter");
    EXPECT_EQ(image.size(), expectedDialog.size());
    EXPECT_EQ(list, expectedList);
    // The labels in record order, a repeated description numbered.
    std::vector<std::string> labels = {"Brand Wireless Card", "Brand Wireless Card #2"};
    for (int i = 2; i < cards; ++i) labels.push_back("Card " + std::to_string(i));
    EXPECT_EQ(texts, labels);
    // Two rows fit; five do not, and the scroll bar shows.
    EXPECT_EQ(scrollBar, cards == 5);

    const QColor window = SystemColour(COLOR_WINDOW), frame = SystemColour(COLOR_WINDOWFRAME),
                 highlight = SystemColour(COLOR_HIGHLIGHT);
    // The file as saved, read by Pillow: border and scroll bar band.
    EXPECT_EQ(PillowReads(png, list, cards == 5, frame, window, highlight), "ok");
    // A row of the list is as wide as the list inside its border, less the
    // scroll bar when one shows.
    const int inner = list.width() - 2 * GetSystemMetrics(SM_CXBORDER);
    EXPECT_EQ(selectedRow.width(), cards == 5 ? inner - GetSystemMetrics(SM_CXVSCROLL) : inner);
    // The border: the list's outermost pixels on all four sides.
    const int midY = list.center().y(), midX = list.center().x();
    EXPECT_EQ(image.pixelColor(list.left(), midY), frame);
    EXPECT_EQ(image.pixelColor(list.right(), midY), frame);
    EXPECT_EQ(image.pixelColor(midX, list.top()), frame);
    EXPECT_EQ(image.pixelColor(midX, list.bottom()), frame);
    // Outside the list the dialog is not the list's colour.
    EXPECT_NE(image.pixelColor(list.left() - 2, midY), frame);
    // The selected row in the highlight colour past its text; the other row
    // in the window colour there, its text darker than the window.
    const int blankX = list.left() + list.width() * 3 / 4;
    EXPECT_EQ(image.pixelColor(blankX, selectedRow.center().y()), highlight);
    EXPECT_EQ(image.pixelColor(blankX, otherRow.center().y()), window);
    int dark = 0;
    for (int x = otherRow.left(); x < blankX; ++x)
      for (int y = otherRow.top(); y <= otherRow.bottom(); ++y)
        if (image.pixelColor(x, y).lightness() < 100) ++dark;
    EXPECT_GT(dark, 20);
    if (cards == 2) {
      // Below the last row the list is empty, in the window colour.
      const int below = selectedRow.bottom() + 3;
      ASSERT_LT(below, list.bottom());
      EXPECT_EQ(image.pixelColor(midX, below), window);
    }
  }
}

}  // namespace
}  // namespace tamsolib
