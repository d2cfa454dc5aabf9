// The selection dialog's list box; see adapter_list_box.h.
#include "adapterlib/adapter_list_box.h"

#include <QListWidget>
#include <QPalette>
#include <cstring>

#include "platform/afx/gdi.h"

namespace tamsolib {
namespace {

// Backs the list box of the dialog with a Qt list widget. CreateWidget builds and colours the
// widget; after that DefWindowProc turns the LB_ messages, which the member functions send, into
// calls on it. The rows live in the widget alone, so a message that arrives while there is no such
// widget goes to the base class. In the other direction, Qt's signals become WM_COMMAND
// notifications to the parent, if the style asked for them.
QColor SystemColour(int index) {
  const COLORREF c = GetSysColor(index);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

QWidget* CAdapterListBox::CreateWidget(QWidget* parent, DWORD style, DWORD) {
  auto* list = new QListWidget(parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Row numbers must stay in insertion order, because the dialog uses the selected row as a record
  // index.
  list->setSortingEnabled(false);
  list->setUniformItemSizes(true);
  list->setFrameStyle((style & WS_BORDER) ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
  list->setLineWidth(1);
  list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette palette = list->palette();
  // Inactive is set as well as Active, so the selected row keeps its highlight when the window
  // loses the focus.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, SystemColour(COLOR_WINDOW));
    palette.setColor(group, QPalette::Text, SystemColour(COLOR_WINDOWTEXT));
    // A plain box frame is drawn in WindowText, so this sets the border's colour; the rows use
    // Text.
    palette.setColor(group, QPalette::WindowText, SystemColour(COLOR_WINDOWFRAME));
    palette.setColor(group, QPalette::Highlight, SystemColour(COLOR_HIGHLIGHT));
    palette.setColor(group, QPalette::HighlightedText, SystemColour(COLOR_HIGHLIGHTTEXT));
  }
  list->setPalette(palette);
  if (style & LBS_NOTIFY) {
    // The list is also the connection's context object, so the connection ends with the widget.
    // The parent is looked up at each signal, and without one nothing is sent.
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this] {
      if (CWnd* owner = GetParent())
        owner->SendMessage(WM_COMMAND, MAKELONG(WORD(GetDlgCtrlID()), LBN_DBLCLK), reinterpret_cast<LPARAM>(m_hWnd));
    });
    QObject::connect(list, &QListWidget::currentRowChanged, list, [this] {
      if (CWnd* owner = GetParent())
        owner->SendMessage(WM_COMMAND, MAKELONG(WORD(GetDlgCtrlID()), LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(m_hWnd));
    });
  }
  return list;
}

// Asks for the length first, then leaves one byte more for the terminator that LB_GETTEXT copies,
// and trims it off. A bad index gives an empty string, just as an empty row does.
std::string CAdapterListBox::GetText(int index) {
  const int length = int(SendMessage(LB_GETTEXTLEN, WPARAM(index)));
  if (length == LB_ERR) return {};
  std::string text(size_t(length) + 1, '\0');
  SendMessage(LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

LRESULT CAdapterListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = qobject_cast<QListWidget*>(GetWidget());
  if (list == nullptr) return CWnd::DefWindowProc(message, wParam, lParam);
  const int index = int(wParam);
  const bool inList = index >= 0 && index < list->count();
  switch (message) {
    case LB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      list->addItem(QString::fromLocal8Bit(text != nullptr ? text : ""));
      return list->count() - 1;
    }
    case LB_GETCOUNT:
      return list->count();
    case LB_GETCURSEL: {
      // Asks for the selection and not the current row, since Qt can have a current row that is
      // not selected.
      const QList<QListWidgetItem*> selected = list->selectedItems();
      return selected.isEmpty() ? LB_ERR : list->row(selected.front());
    }
    case LB_SETCURSEL: {
      // A program's change of the selection sends no notification.
      const QSignalBlocker quiet(list);
      list->clearSelection();
      // The old selection is already gone here. With three rows, -1 returns 0 and 5 returns
      // LB_ERR, yet both leave nothing selected.
      if (!inList) {
        list->setCurrentRow(-1);
        list->viewport()->update();
        return index == -1 ? 0 : LB_ERR;
      }
      list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
      list->scrollToItem(list->item(index));
      list->viewport()->update();
      return index;
    }
    case LB_GETTEXTLEN:
      // Counts bytes in the local 8-bit encoding, not characters, to match what LB_GETTEXT copies.
      return inList ? LRESULT(list->item(index)->text().toLocal8Bit().size()) : LB_ERR;
    case LB_GETTEXT: {
      if (!inList) return LB_ERR;
      const QByteArray text = list->item(index)->text().toLocal8Bit();
      std::memcpy(reinterpret_cast<char*>(lParam), text.constData(), size_t(text.size()) + 1);
      return text.size();
    }
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

}  // namespace tamsolib
