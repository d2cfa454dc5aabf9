// Layout faults of shown windows; see layout_check.h.
#include "platform/afx/tests/layout_check.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <sstream>

#include "platform/afx/controls/list_view.h"
#include "platform/afx/windows/widget_access.h"
#include "platform/afx/windows/wnd.h"

namespace tamso_testing {

namespace {

// Edges a push button keeps free around its label, and a group box beside
// its caption (Windows leaves about these).
constexpr int kButtonEdge = 3;
constexpr int kGroupCaptionInset = 8;
// A header item's raised edge and the text inset inside it.
constexpr int kHeaderEdge = 2;
constexpr int kHeaderTextInset = 4;
// A list cell's text keeps this much free on either side of its label.
constexpr int kCellTextInset = 2;

// Reads the window handle kept as a property on the widget and maps it back to its CWnd. A widget
// without the property gives nullptr, which CheckChildren uses to skip widgets that are no
// controls of the program.
CWnd* WindowOf(const QWidget* widget) {
  const QVariant handle = widget->property(afx::kHandleProperty);
  if (!handle.isValid()) return nullptr;
  return CWnd::FromHandle(reinterpret_cast<HWND>(handle.value<qulonglong>()));
}

// The text as shown: a single '&' marks the mnemonic and is not drawn.
QString Shown(const std::string& text) {
  QString s = QString::fromLocal8Bit(text.c_str());
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    // Steps over the marker and keeps the character after it: "&Open" gives "Open" and "A && B"
    // gives "A & B". An '&' at the very end has nothing to mark and is kept.
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

std::string Name(const QWidget* widget) {
  std::ostringstream name;
  const CWnd* window = WindowOf(widget);
  name << (window != nullptr ? window->GetDlgCtrlID() : -1) << " \"" << afx::WidgetText(widget) << "\"";
  return name.str();
}

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Decides which controls may hold others without counting as an overlap. A label qualifies only
// with no text, no picture, and a frame shape or a style sheet.
bool IsFrame(const QWidget* widget) {
  if (qobject_cast<const QGroupBox*>(widget) != nullptr) return true;
  const auto* label = qobject_cast<const QLabel*>(widget);
  return label != nullptr && label->text().isEmpty() && label->pixmap().isNull() &&
         (label->frameShape() != QFrame::NoFrame || !label->styleSheet().isEmpty());
}

// Works out the outer size the text needs for the kind of control and compares it with the
// widget's size. Blank texts, labels showing a picture and other kinds of widget are passed over.
void CheckText(const QWidget* widget, std::vector<std::string>& faults) {
  const QString text = Shown(afx::WidgetText(widget));
  if (text.trimmed().isEmpty()) return;
  const QFontMetrics fm(widget->font());
  const int w = widget->width(), h = widget->height();
  int needW = 0, needH = 0;
  // A null box here means a radio button, which has its own indicator and spacing metrics.
  if (const auto* box = qobject_cast<const QCheckBox*>(widget); box != nullptr || qobject_cast<const QRadioButton*>(widget)) {
    const bool check = box != nullptr;
    QStyle* style = widget->style();
    const int indicator = style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, widget);
    const int spacing = style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, widget);
    needW = indicator + spacing + fm.horizontalAdvance(text);
    needH = fm.height();
  } else if (qobject_cast<const QPushButton*>(widget) != nullptr) {
    needW = fm.horizontalAdvance(text) + 2 * kButtonEdge;
    needH = fm.height();
  } else if (qobject_cast<const QGroupBox*>(widget) != nullptr) {
    needW = fm.horizontalAdvance(text) + 2 * kGroupCaptionInset;
    needH = fm.height();
  } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (!label->pixmap().isNull()) return;
    const QRect inside = label->contentsRect();
    const int flags = (label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine) | static_cast<int>(label->alignment());
    // The very tall rectangle lets wrapped text grow downwards freely, so the result is the height
    // it really needs at this width.
    const QRect needed = fm.boundingRect(QRect(0, 0, inside.width(), 100000), flags, text);
    // Adds back what the label's frame and margins take, since the comparison is with the outer
    // size: in a label 100 wide with 96 inside, a text of 90 needs 94.
    needW = needed.width() + (w - inside.width());
    needH = needed.height() + (h - inside.height());
  } else {
    return;
  }
  // An exact fit is no fault.
  if (needW > w || needH > h)
    faults.push_back("text cut: " + Name(widget) + " needs " + Size(needW, needH) + " in " + Size(w, h));
}

// A list's cells: each text fits its label with the insets, as the list
// would otherwise draw it cut with an ellipsis.
void CheckCells(CListCtrl* list, const QFontMetrics& fm, int columns, std::vector<std::string>& faults) {
  const int rows = list->GetItemCount();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const std::string text = list->GetItemText(row, column);
      if (text.empty() || list->GetColumnWidth(column) <= 0) continue;
      // The text stands in the label, after the room a list with sub-item
      // images keeps for an icon; a column too narrow for any label shows
      // its text over the whole cell.
      RECT label{}, bounds{};
      if (!list->GetSubItemRect(row, column, LVIR_LABEL, &label) ||
          !list->GetSubItemRect(row, column, LVIR_BOUNDS, &bounds))
        continue;
      int width = label.right - label.left;
      // Column 0 takes the column width because a list view's bounds for sub-item 0 span the whole
      // row, which would hide a cut text.
      if (width <= 0) width = column == 0 ? list->GetColumnWidth(0) : bounds.right - bounds.left;
      const int need = fm.horizontalAdvance(QString::fromLocal8Bit(text.c_str())) + 2 * kCellTextInset;
      if (need > width)
        faults.push_back("text cut: list " + std::to_string(list->GetDlgCtrlID()) + " row " + std::to_string(row) +
                         " column " + std::to_string(column) + " \"" + text + "\" needs " + std::to_string(need) +
                         " in " + std::to_string(width));
    }
  }
}

// The cast gives nullptr for a null window as well as for one that is not a list, so CheckChildren
// can call this for each control. It also drops const, which the list's getters need.
void CheckList(const CWnd* window, std::vector<std::string>& faults) {
  auto* list = dynamic_cast<CListCtrl*>(const_cast<CWnd*>(window));
  if (list == nullptr) return;
  CHeaderCtrl* header = list->GetHeaderCtrl();
  // The column count comes from the header, so a list with a missing or hidden header has its
  // cells left unchecked too.
  if (header == nullptr || header->GetWidget() == nullptr || header->GetWidget()->isHidden()) return;
  CFont* font = list->GetFont();
  // The font set on the list wins over the widget's own; cells and column headers are both
  // measured with it.
  const QFontMetrics fm(font != nullptr ? afx::QtFont(font->m_hObject) : list->GetWidget()->font());
  CheckCells(list, fm, header->GetItemCount(), faults);
  for (int i = 0; i < header->GetItemCount(); ++i) {
    char text[260] = {};
    HDITEM item{};
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    if (!header->GetItem(i, &item) || item.cxy <= 0 || text[0] == '\0') continue;
    // Edge and inset count on both sides, 12 pixels in all: a title 40 pixels wide needs a column
    // of 52.
    const int need = fm.horizontalAdvance(QString::fromLocal8Bit(text)) + 2 * (kHeaderEdge + kHeaderTextInset);
    if (need > item.cxy)
      faults.push_back("text cut: list " + std::to_string(list->GetDlgCtrlID()) + " column " + std::to_string(i) +
                       " \"" + text + "\" needs " + std::to_string(need) + " in " + std::to_string(item.cxy));
  }
}

// Checks each control on its own, going down into its children, and then compares the controls of
// this parent pairwise. Geometry is relative to the parent, so only siblings can be compared this
// way.
void CheckChildren(const QWidget* parent, std::vector<std::string>& faults) {
  std::vector<const QWidget*> controls;
  for (const QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // isHidden looks at the child's own state, not at whether its ancestors are on screen.
    if (child->isWindow() || child->isHidden() || WindowOf(child) == nullptr) continue;
    controls.push_back(child);
  }
  for (const QWidget* c : controls) {
    CheckText(c, faults);
    CheckList(WindowOf(c), faults);
    CheckChildren(c, faults);
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    // Starting after i reports each pair once and never compares a control with itself.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const QRect a = controls[i]->geometry(), b = controls[j]->geometry();
      const QRect common = a.intersected(b);
      // Controls that merely touch share no pixel: one at x 0 with width 50 and one at x 50 do not
      // overlap.
      if (common.isEmpty()) continue;
      // The frame must hold the other control whole; one that sticks out over its edge is still
      // reported.
      if (IsFrame(controls[i]) && a.contains(b)) continue;
      if (IsFrame(controls[j]) && b.contains(a)) continue;
      faults.push_back("overlap: " + Name(controls[i]) + " " + Size(a.width(), a.height()) + "+" +
                       std::to_string(a.x()) + "+" + std::to_string(a.y()) + " and " + Name(controls[j]) + " " +
                       Size(b.width(), b.height()) + "+" + std::to_string(b.x()) + "+" + std::to_string(b.y()));
    }
  }
}

}  // namespace

// Only the controls inside the window are checked, not its own text. A window without a widget
// gives an empty list, the same as one without faults, so a caller must make sure the window
// exists first.
std::vector<std::string> LayoutFaults(const CWnd& window) {
  std::vector<std::string> faults;
  if (const QWidget* widget = window.GetWidget()) CheckChildren(widget, faults);
  return faults;
}

}  // namespace tamso_testing
