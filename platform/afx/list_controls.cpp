// The list box and the combo box; see list_controls.h.
#include "platform/afx/list_controls.h"

#include "platform/afx/dialog_faces.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "platform/afx/dialog_template.h"
#include "platform/afx/gdi.h"
#include "platform/afx/message_pump.h"
#include "platform/afx/widget_access.h"

namespace afx {

namespace {

// The strings of a list box (or of a combo box's list) with their data and
// the selection. Indexes that do not exist are refused with -1 (LB_ERR and
// CB_ERR alike).
struct Items {
  // One row. The data is the caller's own value, stored and handed back untouched; it starts at 0
  // and moves with its text when rows are inserted or removed before it.
  struct Item {
    std::string text;
    LPARAM data = 0;
  };
  std::vector<Item> items;
  // -1 means no selection. Insert and Delete shift this index so that it stays on the same item,
  // and code that empties the vector directly has to reset it as well.
  int selected = -1;
  bool sorted = false;

  // The signed test refuses a -1 that a caller passed as an int and that arrived as a huge WPARAM;
  // the second test refuses indexes past the end, so an empty list has no valid index.
  bool Valid(WPARAM index) const { return static_cast<int>(index) >= 0 && static_cast<size_t>(index) < items.size(); }

  // Puts the text at the given place even in a sorted list, since only Add looks at the sort flag.
  // Returns the index where the item landed.
  int Insert(int index, const char* text) {
    const std::string t = text != nullptr ? text : "";
    // A negative index or one past the end means append: with 3 items, both -1 and 9 become 3.
    if (index < 0 || static_cast<size_t>(index) > items.size()) index = static_cast<int>(items.size());
    items.insert(items.begin() + index, Item{t, 0});
    // Keeps the selection on the same item: with row 2 selected, an insert at 1 makes it 3. With
    // no selection, -1 is below any index here and stays as it is.
    if (selected >= index) ++selected;
    return index;
  }
  int Add(const char* text) {
    if (!sorted) return Insert(-1, text);
    // Sorted lists compare without regard to letter case, as Windows does.
    const std::string t = text != nullptr ? text : "";
    // Stops at the first item that sorts after the new text. Equal texts are passed over, so a
    // duplicate lands behind those already there: adding "pear" to "Apple", "Pear", "Plum" gives
    // index 2. The scan relies on the items being in order already.
    int at = 0;
    while (static_cast<size_t>(at) < items.size() && strcasecmp(items[at].text.c_str(), t.c_str()) <= 0) ++at;
    return Insert(at, text);
  }
  // Returns the number of items left, or -1 for a bad index.
  int Delete(WPARAM index) {
    if (!Valid(index)) return -1;
    const int i = static_cast<int>(index);
    items.erase(items.begin() + i);
    // Removing the selected item leaves nothing selected. Removing one above it moves the index
    // down with its item: selection 3 becomes 2 when row 1 goes.
    if (selected == i) selected = -1;
    else if (selected > i) --selected;
    return static_cast<int>(items.size());
  }
  // Compares whole strings without regard to letter case and goes round the list once, beginning
  // after startAfter.
  int FindExact(int startAfter, const char* text) const {
    if (text == nullptr || items.empty()) return -1;
    const int n = static_cast<int>(items.size());
    // A startAfter of -1, or one that is no index, starts at the top. With 4 items and startAfter
    // 2 the order is 3, 0, 1, 2, so the starting item itself is tried last. For the last item this
    // gives n, which the modulo below turns into 0.
    const int first = startAfter >= 0 && startAfter < n ? startAfter + 1 : 0;
    for (int k = 0; k < n; ++k) {
      const int i = (first + k) % n;
      if (strcasecmp(items[i].text.c_str(), text) == 0) return i;
    }
    return -1;
  }
  // Returns the length without the terminating zero. A buffer of 0 only asks for the length, which
  // is how the text length messages use it.
  int CopyText(WPARAM index, LPARAM buffer) const {
    if (!Valid(index)) return -1;
    const std::string& t = items[index].text;
    // Copies the terminating zero too and has no size to check against, so the caller's buffer
    // must hold the length plus one byte.
    if (buffer != 0) std::memcpy(reinterpret_cast<char*>(buffer), t.c_str(), t.size() + 1);
    return static_cast<int>(t.size());
  }
};

// Finds the window object through the handle stored as a property on the widget; a widget without
// that property gives nullptr.
CWnd* WindowOf(const QWidget* widget) {
  const QVariant handle = widget->property(kHandleProperty);
  return handle.isValid() ? CWnd::FromHandle(reinterpret_cast<HWND>(handle.value<qulonglong>())) : nullptr;
}

// Sends WM_COMMAND in the form Windows uses for controls: the control id in the low word, the code
// in the high word and the control's handle in lParam. Id 5 with LBN_DBLCLK (2) gives 0x00020005.
// Without a window object, or without a parent that has a handle, nothing is sent.
void NotifyParent(const QWidget* widget, UINT code) {
  CWnd* self = WindowOf(widget);
  CWnd* parent = self != nullptr ? self->GetParent() : nullptr;
  if (parent == nullptr || parent->m_hWnd == nullptr) return;
  parent->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(self->GetDlgCtrlID()), static_cast<WORD>(code)),
                      reinterpret_cast<LPARAM>(self->m_hWnd));
}

// The one measure of a row, shared by painting, hit testing, scrolling and the size of the dropped
// list, so that clicks land on the row that is drawn there.
int RowHeight(const QWidget* widget) { return WindowsCellHeight(widget->font()); }

// Rows of `items` from `top`, one font height each, in the system colours.
void PaintRows(QPainter& painter, const QWidget* widget, const Items& items, int top, const QRect& area) {
  const int h = RowHeight(widget);
  painter.fillRect(area, QtColour(GetSysColor(COLOR_WINDOW)));
  // QRect's bottom is the last row of pixels inside, hence the + 1. A last row that fits only in
  // part is still drawn, so a caller with something below the area has to clip.
  for (int i = std::max(top, 0), y = area.top(); static_cast<size_t>(i) < items.items.size() && y < area.bottom() + 1;
       ++i, y += h) {
    const QRect row(area.left(), y, area.width(), h);
    const bool selected = i == items.selected;
    if (selected) painter.fillRect(row, QtColour(GetSysColor(COLOR_HIGHLIGHT)));
    painter.setPen(QtColour(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)));
    painter.drawText(row.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromLocal8Bit(items.items[i].text.c_str()));
  }
}

// The list box's widget: it holds the strings and answers the LB_ messages. Changes by message go
// through WidgetMessage and notify no one, while clicks and keys go through Choose, which does.
// Both end in Layout and update, so scroll bar and picture follow the items.
class ListBoxWidget : public QWidget, public MessageWidget {
 public:
  ListBoxWidget(QWidget* parent, DWORD style, DWORD exStyle) : QWidget(parent), style_(style) {
    items_.sorted = (style & LBS_SORT) != 0;
    setFocusPolicy(Qt::StrongFocus);
    // The sunken edge wins over the plain border when both are asked.
    border_ = (exStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE)
              : (style & WS_BORDER)        ? GetSystemMetrics(SM_CXBORDER)
                                           : 0;
    sunken_ = (exStyle & WS_EX_CLIENTEDGE) != 0;
    // The bar is made once, as a child that Qt deletes with the list box, and starts hidden;
    // Layout decides when it shows. Without WS_VSCROLL bar_ stays null, and the code that uses it
    // has to allow for that.
    if (style & WS_VSCROLL) {
      bar_ = new QScrollBar(Qt::Vertical, this);
      // Keeps the keyboard focus on the list when the bar is clicked, so the arrow keys go on
      // moving the selection.
      bar_->setFocusPolicy(Qt::NoFocus);
      // The system's scroll bar colours: the face for the arrows and the
      // thumb, the scroll bar colour for the track.
      QPalette colours = bar_->palette();
      colours.setColor(QPalette::Button, QtColour(GetSysColor(COLOR_3DFACE)));
      colours.setColor(QPalette::Window, QtColour(GetSysColor(COLOR_SCROLLBAR)));
      colours.setColor(QPalette::Base, QtColour(GetSysColor(COLOR_SCROLLBAR)));
      colours.setColor(QPalette::Light, QtColour(GetSysColor(COLOR_3DHILIGHT)));
      colours.setColor(QPalette::Dark, QtColour(GetSysColor(COLOR_3DSHADOW)));
      colours.setColor(QPalette::Shadow, QtColour(GetSysColor(COLOR_3DDKSHADOW)));
      colours.setColor(QPalette::ButtonText, QtColour(GetSysColor(COLOR_BTNTEXT)));
      bar_->setPalette(colours);
      bar_->hide();
      // The path from the bar to the list: dragging it changes the top row. Layout covers the
      // other direction and blocks this signal while it does so.
      QObject::connect(bar_, &QScrollBar::valueChanged, this, [this](int value) {
        if (value == top_) return;
        top_ = value;
        update();
      });
    }
  }

  // Answers one message through *result and returns true; false means the message is not one of
  // the list's own and *result was not set.
  bool WidgetMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case LB_ADDSTRING: *result = items_.Add(reinterpret_cast<const char*>(lParam)); break;
      case LB_INSERTSTRING: *result = items_.Insert(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam)); break;
      case LB_DELETESTRING: *result = items_.Delete(wParam); break;
      case LB_RESETCONTENT:
        // Items, selection and top row are reset together, as the two indexes would otherwise
        // point into a list that is gone.
        items_.items.clear();
        items_.selected = -1;
        top_ = 0;
        *result = 0;
        break;
      case LB_GETCOUNT: *result = static_cast<LRESULT>(items_.items.size()); break;
      case LB_GETCURSEL: *result = items_.selected; break;
      case LB_SETCURSEL:
        // -1 clears the selection (and answers LB_ERR, as Windows does).
        if (!items_.Valid(wParam)) {
          items_.selected = -1;
          *result = LB_ERR;
        } else {
          items_.selected = static_cast<int>(wParam);
          // A row selected by message is brought into view just like one picked by the user, but
          // no notification is sent.
          ScrollIntoView(items_.selected);
          *result = items_.selected;
        }
        break;
      case LB_GETTEXT: *result = items_.CopyText(wParam, lParam); break;
      case LB_GETTEXTLEN: *result = items_.CopyText(wParam, 0); break;
      // The data is returned at full width. An item whose data is -1 gives the same answer as a
      // bad index.
      case LB_GETITEMDATA: *result = items_.Valid(wParam) ? items_.items[wParam].data : LB_ERR; break;
      case LB_SETITEMDATA:
        if (!items_.Valid(wParam)) {
          *result = LB_ERR;
        } else {
          items_.items[wParam].data = lParam;
          *result = 0;
        }
        break;
      case LB_GETTOPINDEX: *result = top_; break;
      case LB_SETTOPINDEX:
        if (!items_.Valid(wParam)) {
          *result = LB_ERR;
        } else {
          // Held to the last top row, so that the final page stays full: with 10 rows of which 4
          // fit, asking for 8 gives 6.
          top_ = std::min(static_cast<int>(wParam), LastTop());
          *result = 0;
        }
        break;
      case LB_GETITEMHEIGHT: *result = RowHeight(this); break;
      case LB_GETITEMRECT: {
        if (!items_.Valid(wParam) || lParam == 0) {
          *result = LB_ERR;
          break;
        }
        const int h = RowHeight(this);
        // Measured from the top row in client coordinates, so a row scrolled off above gets a
        // negative y. With top row 3 and a height of 16, row 5 spans 32 to 48.
        const int y = (static_cast<int>(wParam) - top_) * h;
        *reinterpret_cast<RECT*>(lParam) = RECT{0, y, Client().width(), y + h};
        *result = 1;
        break;
      }
      case LB_FINDSTRINGEXACT:
        *result = items_.FindExact(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam));
        break;
      case LB_ITEMFROMPOINT: {
        // The nearest item, with the high word set when the point lies
        // outside every item.
        const int y = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
        const int row = RowAt(y);
        // An empty list has no nearest item, and the clamp below needs at least one, so this case
        // answers index 0 with the outside mark.
        if (items_.items.empty()) {
          *result = MAKELONG(0, 1);
          break;
        }
        // A point below the last row is drawn back to that row: with 3 items and row 5 hit, the
        // answer is index 2 with the high word 1.
        const int nearest = std::clamp(row, 0, static_cast<int>(items_.items.size()) - 1);
        *result = MAKELONG(static_cast<WORD>(nearest), row == nearest ? 0 : 1);
        break;
      }
      default:
        return false;
    }
    // Done after each message handled here, since adding or removing a string can change whether
    // the bar is needed and how far it reaches.
    Layout();
    update();
    return true;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    PaintBorder(painter);
    // Set after the border is painted and before the rows, so that a row cut off at the bottom
    // does not run over the border.
    painter.setClipRect(Client());
    PaintRows(painter, this, items_, top_, Client());
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    Layout();
  }
  void wheelEvent(QWheelEvent* event) override {
    // Three rows a notch, as the system's default wheel setting has it.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0 || !Overflows()) return;
    // A notch away from the user lowers the top row: from 5 to 2. The clamp stops the movement at
    // either end of the list.
    top_ = std::clamp(top_ - notches * 3, 0, LastTop());
    Layout();
    update();
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    if (!Client().contains(event->position().toPoint())) return;
    // RowAt counts from the top of the client area, so the border is taken off first. A click
    // below the last row gives an index that Choose ignores.
    Choose(RowAt(static_cast<int>(event->position().y()) - Client().top()));
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (!Client().contains(event->position().toPoint())) return;
    const int row = RowAt(static_cast<int>(event->position().y()) - Client().top());
    // The press that came before the double click has already chosen the row, so only the
    // notification is left to send. An empty part of the list sends none.
    if (event->button() == Qt::LeftButton && items_.Valid(static_cast<WPARAM>(row)) && (style_ & LBS_NOTIFY))
      NotifyParent(this, LBN_DBLCLK);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // For an empty list this is -1. The keys below need no check of their own, because Choose
    // refuses rows that do not exist and does nothing when the row is already selected.
    const int last = static_cast<int>(items_.items.size()) - 1;
    const int current = items_.selected;
    switch (event->key()) {
      case Qt::Key_Up: Choose(current <= 0 ? 0 : current - 1); break;
      case Qt::Key_Down: Choose(current < 0 ? 0 : std::min(current + 1, last)); break;
      case Qt::Key_Home: Choose(0); break;
      case Qt::Key_End: Choose(last); break;
      default: QWidget::keyPressEvent(event); break;
    }
  }

 private:
  // Client y to row (rows from the top row, one font height each).
  int RowAt(int y) const { return top_ + (y >= 0 ? y / RowHeight(this) : -1); }
  // The rows that fit whole in the client area (at least one).
  int Visible() const {
    // Worked out from the whole widget rather than from Client(), which itself depends on
    // Overflows and so on this function; using it here would recurse without end.
    const QRect inner = rect().adjusted(border_, border_, -border_, -border_);
    return std::max(1, inner.height() / RowHeight(this));
  }
  bool Overflows() const { return static_cast<int>(items_.items.size()) > Visible(); }
  // The largest top row that still fills the page; 0 when all rows fit.
  int LastTop() const { return std::max(0, static_cast<int>(items_.items.size()) - Visible()); }
  // Asks whether the rows fit rather than whether the bar is visible, so the client area is right
  // even before the widget is on screen.
  bool BarShown() const { return bar_ != nullptr && Overflows(); }
  // Inside the border, left of a shown scroll bar.
  QRect Client() const {
    QRect inner = rect().adjusted(border_, border_, -border_, -border_);
    // QRect's right edge is the last pixel inside, so the width shrinks by exactly the bar. With
    // an inner area from 0 to 99 and a bar of 16, the rows end at 83 and Layout puts the bar at
    // 84.
    if (BarShown()) inner.setRight(inner.right() - GetSystemMetrics(SM_CXVSCROLL));
    return inner;
  }
  // The scroll bar shown while the rows do not fit, its range the top rows.
  void Layout() {
    if (bar_ == nullptr) return;
    const bool shown = Overflows();
    if (shown) {
      const QRect inner = rect().adjusted(border_, border_, -border_, -border_);
      const int w = GetSystemMetrics(SM_CXVSCROLL);
      bar_->setGeometry(inner.right() - w + 1, inner.top(), w, inner.height());
      // Setting range and value would otherwise emit valueChanged and write the bar's value back
      // into top_ halfway through. The range is set before the value because the bar limits its
      // value to the range.
      const QSignalBlocker quiet(bar_);
      bar_->setRange(0, LastTop());
      bar_->setPageStep(Visible());
      bar_->setSingleStep(1);
      bar_->setValue(top_);
    }
    bar_->setVisible(shown);
  }
  void PaintBorder(QPainter& painter) const {
    if (border_ == 0) return;
    const QRect r = rect();
    if (!sunken_) {
      painter.setPen(QtColour(GetSysColor(COLOR_WINDOWFRAME)));
      painter.drawRect(r.adjusted(0, 0, -1, -1));
      return;
    }
    // The sunken edge: shadow over dark shadow at the top and left, the
    // highlight over the light colour at the bottom and right.
    auto edge = [&](const QRect& box, int topLeft, int bottomRight) {
      painter.setPen(QtColour(GetSysColor(topLeft)));
      painter.drawLine(box.topLeft(), box.topRight());
      painter.drawLine(box.topLeft(), box.bottomLeft());
      painter.setPen(QtColour(GetSysColor(bottomRight)));
      painter.drawLine(box.bottomLeft(), box.bottomRight());
      painter.drawLine(box.topRight(), box.bottomRight());
    };
    // Two nested one-pixel frames make up the edge, the second drawn one pixel further in.
    edge(r, COLOR_3DSHADOW, COLOR_3DHILIGHT);
    edge(r.adjusted(1, 1, -1, -1), COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  void ScrollIntoView(int index) {
    // Scrolls no further than needed: a row above the page becomes the top row, one below it the
    // bottom row. With 5 rows visible from 0, row 7 makes the top row 3.
    const int visible = Visible();
    if (index < top_) top_ = index;
    else if (index >= top_ + visible) top_ = index - visible + 1;
  }
  // The user picked a row: selected, and the parent hears of a change.
  void Choose(int row) {
    // Picking the selected row again is no change, so the parent hears nothing.
    if (!items_.Valid(static_cast<WPARAM>(row)) || row == items_.selected) return;
    items_.selected = row;
    ScrollIntoView(row);
    Layout();
    update();
    // Sent last, so that a handler asking for the selection already gets the new row.
    if (style_ & LBS_NOTIFY) NotifyParent(this, LBN_SELCHANGE);
  }

  DWORD style_;
  Items items_;
  int top_ = 0;
  int border_ = 0;  // pixels on each side
  bool sunken_ = false;
  QScrollBar* bar_ = nullptr;  // with WS_VSCROLL; a child, shown while rows do not fit
};

class ComboBoxWidget;

// The dropped list of a combo box: a frameless popup under the field.
class DropList : public QWidget {
 public:
  // Keeps a pointer to its combo box, which creates and deletes it. It holds no strings of its
  // own; it reads those of the combo box and hands each choice back through CloseUp.
  explicit DropList(ComboBoxWidget* combo);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int RowAt(const QPointF& p) const { return p.y() >= 0 ? static_cast<int>(p.y()) / RowHeight(this) : -1; }
  ComboBoxWidget* combo_;
  // The row under the mouse or reached by the arrow keys, -1 for none. It becomes the selection
  // only when the list is closed with a choice.
  int hot_ = -1;
};

// The combo box's widget: it owns strings and selection and answers the CB_ messages. Drop and
// CloseUp open and close the popup, which is made on first use and then kept. The selection
// changes by message, by the arrow keys on the closed field, or by a choice in the popup; the last
// two notify the parent.
class ComboBoxWidget : public QWidget, public MessageWidget {
 public:
  ComboBoxWidget(QWidget* parent, DWORD style) : QWidget(parent) {
    items_.sorted = (style & CBS_SORT) != 0;
    setFocusPolicy(Qt::StrongFocus);
  }
  // The popup has no Qt parent that would delete it, so the combo box does; deleting a null
  // pointer is harmless if the list was never opened.
  ~ComboBoxWidget() override { delete drop_; }

  const Items& List() const { return items_; }

  bool WidgetMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case CB_ADDSTRING: *result = items_.Add(reinterpret_cast<const char*>(lParam)); break;
      case CB_INSERTSTRING: *result = items_.Insert(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam)); break;
      case CB_DELETESTRING: *result = items_.Delete(wParam); break;
      case CB_RESETCONTENT:
        items_.items.clear();
        items_.selected = -1;
        *result = 0;
        break;
      case CB_GETCOUNT: *result = static_cast<LRESULT>(items_.items.size()); break;
      case CB_GETCURSEL: *result = items_.selected; break;
      case CB_SETCURSEL:
        // An index that does not exist, such as -1, clears the selection and answers CB_ERR.
        items_.selected = items_.Valid(wParam) ? static_cast<int>(wParam) : -1;
        *result = items_.Valid(wParam) ? items_.selected : CB_ERR;
        break;
      case CB_GETLBTEXT: *result = items_.CopyText(wParam, lParam); break;
      case CB_GETLBTEXTLEN: *result = items_.CopyText(wParam, 0); break;
      case CB_GETITEMDATA: *result = items_.Valid(wParam) ? items_.items[wParam].data : CB_ERR; break;
      case CB_SETITEMDATA:
        if (!items_.Valid(wParam)) {
          *result = CB_ERR;
        } else {
          items_.items[wParam].data = lParam;
          *result = 0;
        }
        break;
      case CB_FINDSTRINGEXACT:
        *result = items_.FindExact(static_cast<int>(wParam), reinterpret_cast<const char*>(lParam));
        break;
      case CB_SHOWDROPDOWN:
        if (wParam != 0) Drop();
        else CloseUp(false);
        *result = TRUE;
        break;
      case CB_GETDROPPEDSTATE: *result = Dropped() ? TRUE : FALSE; break;
      default:
        return false;
    }
    update();
    return true;
  }

  bool Dropped() const { return drop_ != nullptr && drop_->isVisible(); }

  // Shows the list under the field (CBN_DROPDOWN first).
  void Drop() {
    if (Dropped()) return;
    // Sent before the items are counted, so that strings the parent adds in its handler are
    // included in the height.
    NotifyParent(this, CBN_DROPDOWN);
    if (drop_ == nullptr) drop_ = new DropList(this);
    // Room for one to eight rows, so even an empty list shows a blank row.
    const int rows = std::clamp(static_cast<int>(items_.items.size()), 1, 8);
    drop_->setFont(font());
    // The popup is a window of its own, hence the global coordinates. The 2 extra pixels are its
    // frame: 3 rows of 16 make a height of 50.
    drop_->setGeometry(QRect(mapToGlobal(QPoint(0, height())), QSize(width(), rows * RowHeight(this) + 2)));
    drop_->show();
    drop_->setFocus();
  }

  // Closes the list; with `chosen` >= 0 that row becomes the selection.
  void CloseUp(bool ok, int chosen = -1) {
    if (!Dropped()) return;
    // Tells the popup's hideEvent, which runs inside hide(), that this close is already being
    // handled, so it queues no further CloseUp.
    closing_ = true;
    drop_->hide();
    closing_ = false;
    // The selection is changed before any code is sent. Choosing the row already selected skips
    // CBN_SELCHANGE, but CBN_SELENDOK and CBN_CLOSEUP still follow.
    if (ok && items_.Valid(static_cast<WPARAM>(chosen)) && chosen != items_.selected) {
      items_.selected = chosen;
      update();
      NotifyParent(this, CBN_SELCHANGE);
    }
    NotifyParent(this, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(this, CBN_CLOSEUP);
  }
  bool Closing() const { return closing_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The field: a sunken edge, the selected text in the highlight colours
    // while the box has the focus, and the drop button at the right.
    const QRect all = rect();
    painter.fillRect(all, QtColour(GetSysColor(COLOR_WINDOW)));
    const int button = GetSystemMetrics(SM_CXVSCROLL);
    // Field and button lie side by side inside a margin of 2 pixels: with a width of 100 and a
    // button of 16, the field covers 2 to 81 and the button 82 to 97. The max keeps the sizes from
    // going negative in a very small box.
    const QRect field(2, 2, std::max(0, width() - 4 - button), std::max(0, height() - 4));
    const QRect drop(width() - 2 - button, 2, button, std::max(0, height() - 4));
    painter.setPen(QtColour(GetSysColor(COLOR_BTNSHADOW)));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(QtColour(GetSysColor(COLOR_BTNHIGHLIGHT)));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.fillRect(drop, QtColour(GetSysColor(COLOR_BTNFACE)));
    // The arrow: a small triangle pointing down in the middle of the button.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QtColour(GetSysColor(COLOR_BTNTEXT)));
    const QPoint c = drop.center();
    const QPoint arrow[3] = {QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 4, c.y() - 1), QPoint(c.x(), c.y() + 3)};
    painter.drawPolygon(arrow, 3);
    if (items_.selected >= 0) {
      // While the list is open the highlight belongs to its rows, so the field is drawn plain.
      const bool focused = hasFocus() && !Dropped();
      if (focused) painter.fillRect(field, QtColour(GetSysColor(COLOR_HIGHLIGHT)));
      painter.setPen(QtColour(GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)));
      painter.drawText(field.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromLocal8Bit(items_.items[items_.selected].text.c_str()));
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    if (Dropped()) CloseUp(false);
    else Drop();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int last = static_cast<int>(items_.items.size()) - 1;
    // The arrow keys change the selection straight away without opening the list. With nothing
    // selected, either key goes to the first row; in an empty list that row is not valid and
    // nothing happens.
    int next = items_.selected;
    if (event->key() == Qt::Key_Down) next = next < 0 ? 0 : std::min(next + 1, last);
    else if (event->key() == Qt::Key_Up) next = next <= 0 ? 0 : next - 1;
    else if (event->key() == Qt::Key_F4) {
      Drop();
      return;
    } else {
      QWidget::keyPressEvent(event);
      return;
    }
    if (items_.Valid(static_cast<WPARAM>(next)) && next != items_.selected) {
      items_.selected = next;
      update();
      NotifyParent(this, CBN_SELCHANGE);
    }
  }
  // The highlight of the field depends on the focus, so gaining or losing it needs a repaint.
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  Items items_;
  DropList* drop_ = nullptr;
  bool closing_ = false;
};

// Made without a parent, as a window that can reach beyond the dialog.
DropList::DropList(ComboBoxWidget* combo) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), combo_(combo) {
  // Without tracking, Qt reports moves only while a button is held, and the hot row would not
  // follow the mouse.
  setMouseTracking(true);
}

void DropList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Works on a copy, so the hot row can be painted as selected while the combo box keeps its real
  // selection.
  Items shown = combo_->List();
  if (hot_ >= 0) shown.selected = hot_;
  painter.fillRect(rect(), QtColour(GetSysColor(COLOR_WINDOWFRAME)));
  PaintRows(painter, this, shown, 0, rect().adjusted(1, 1, -1, -1));
}

void DropList::mouseMoveEvent(QMouseEvent* event) {
  // Takes off the top line of the frame: with rows of 16, y = 16 is still row 0 and y = 17 is row
  // 1.
  const int row = RowAt(event->position() - QPointF(0, 1));
  // Moving off the rows keeps the last hot row instead of clearing it.
  if (row != hot_ && combo_->List().Valid(static_cast<WPARAM>(row))) {
    hot_ = row;
    update();
  }
}

void DropList::mouseReleaseEvent(QMouseEvent* event) {
  const int row = RowAt(event->position() - QPointF(0, 1));
  // Letting go on a row chooses it; anywhere else closes the list without a change.
  if (rect().contains(event->position().toPoint()) && combo_->List().Valid(static_cast<WPARAM>(row)))
    combo_->CloseUp(true, row);
  else
    combo_->CloseUp(false);
}

void DropList::keyPressEvent(QKeyEvent* event) {
  const int last = static_cast<int>(combo_->List().items.size()) - 1;
  // The keys carry on from the hot row, or from the combo box's selection if there is none yet.
  // Enter may therefore pass -1, which CloseUp takes as no change.
  const int current = hot_ >= 0 ? hot_ : combo_->List().selected;
  switch (event->key()) {
    case Qt::Key_Down: hot_ = std::min(current + 1, last); update(); break;
    case Qt::Key_Up: hot_ = std::max(current - 1, 0); update(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: combo_->CloseUp(true, current); break;
    case Qt::Key_Escape: combo_->CloseUp(false); break;
    default: QWidget::keyPressEvent(event); break;
  }
}

void DropList::hideEvent(QHideEvent* event) {
  // The next opening starts from the combo box's selection again.
  hot_ = -1;
  // Closed from outside (a click elsewhere ends a popup): a cancel.
  if (!combo_->Closing()) QMetaObject::invokeMethod(combo_, [c = combo_] { c->CloseUp(false); }, Qt::QueuedConnection);
  QWidget::hideEvent(event);
}

}  // namespace

// Only the list box takes the extended style, for its sunken edge; the combo box draws the same
// edge whatever the style.
QWidget* CreateListControlWidget(const std::string& windowClass, QWidget* parent, DWORD style, DWORD exStyle) {
  if (windowClass == kListBoxClass) return new ListBoxWidget(parent, style, exStyle);
  if (windowClass == kComboBoxClass) return new ComboBoxWidget(parent, style);
  return nullptr;
}

}  // namespace afx

QWidget* CListBox::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) {
  // Without a parent widget the base class decides what to create.
  if (parent == nullptr) return CWnd::CreateWidget(parent, style, exStyle);
  return afx::CreateListControlWidget(afx::kListBoxClass, parent, style, exStyle);
}

QWidget* CComboBox::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) {
  if (parent == nullptr) return CWnd::CreateWidget(parent, style, exStyle);
  return afx::CreateListControlWidget(afx::kComboBoxClass, parent, style);
}

void CListBox::GetText(int index, CString& text) const {
  // Asks for the length first, to size the buffer and to find a bad index, which leaves the text
  // empty.
  const int n = GetTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  // One byte more than the length, because the message also writes the terminating zero; the
  // resize below cuts it off again. For "abc" that is 4 bytes, then 3.
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  GetText(index, buffer.data());
  buffer.resize(static_cast<size_t>(n));
  text = CString(buffer);
}

void CComboBox::GetLBText(int index, CString& text) const {
  // Works as CListBox::GetText does, through the combo box's messages: a bad index gives a
  // negative length and empties the text.
  const int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  GetLBText(index, buffer.data());
  buffer.resize(static_cast<size_t>(n));
  text = CString(buffer);
}
