// The tab control over QTabBar; see tab_control.h.
#include "platform/afx/controls/tab_control.h"

#include <QTabBar>
#include <cstring>

#include "platform/afx/messages/message_pump.h"

// Answers the tab-control messages with a QTabBar. The CTabCtrl methods pack their arguments into
// a TCM_ message and unpack the result, so a method call and a message sent directly end in the
// same DefWindowProc case. There the arguments are checked and passed to the TabBar that
// CreateWidget made, which holds the tabs, the selection, the fixed size and the fixed-width flag.
// A change of size or style makes the bar lay out its tabs again.
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {

// A tab bar whose tabs take a fixed size while the fixed-width style is on.
class TabBar : public QTabBar {
 public:
  explicit TabBar(QWidget* parent) : QTabBar(parent) {
    setExpanding(false);
    setDrawBase(true);
  }

  void SetFixedWidthStyle(bool fixed) {
    fixedWidthStyle_ = fixed;
    Relayout();
  }
  // The previous size; 0 keeps a dimension.
  SIZE SetItemSize(SIZE size) {
    const SIZE previous{itemSize_.cx, itemSize_.cy};
    // As 0 means "keep", a dimension once set can be replaced but not put back to the font's own
    // measure.
    if (size.cx != 0) itemSize_.cx = size.cx;
    if (size.cy != 0) itemSize_.cy = size.cy;
    Relayout();
    return previous;
  }

 protected:
  QSize tabSizeHint(int index) const override {
    QSize size = QTabBar::tabSizeHint(index);
    // The width counts only under the fixed-width style, the height under either. A width set
    // while the style is off is kept and takes effect once it is switched on.
    if (fixedWidthStyle_ && itemSize_.cx > 0) size.setWidth(itemSize_.cx);
    if (itemSize_.cy > 0) size.setHeight(itemSize_.cy);
    return size;
  }
  // With the minimum equal to the hint, a crowded bar does not squeeze its tabs below the set
  // size.
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

 private:
  // QTabBar lays its tabs out again when its text measures are dropped.
  void Relayout() {
    // The mode is passed back unchanged; the call is here for the new layout it brings, without
    // which tabs would keep their old sizes.
    setElideMode(elideMode());
    updateGeometry();
    update();
  }

  bool fixedWidthStyle_ = false;
  SIZE itemSize_{0, 0};
};

// Null when the control has no widget or one of another class; DefWindowProc then leaves the
// message to CWnd.
TabBar* Bar(const CTabCtrl* control) { return dynamic_cast<TabBar*>(control->GetWidget()); }

}  // namespace

QWidget* CTabCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD) {
  auto* bar = new TabBar(parent);
  bar->SetFixedWidthStyle((style & TCS_FIXEDWIDTH) != 0);
  return bar;
}

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* pParent, UINT id) {
  return CreateEx(0, nullptr, style | WS_CHILD, rect, pParent, id);
}

QTabBar* CTabCtrl::GetTabBar() const { return Bar(this); }

LRESULT CTabCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  TabBar* bar = Bar(this);
  if (bar == nullptr) return CWnd::DefWindowProc(message, wParam, lParam);
  const int index = static_cast<int>(wParam);
  // Has a meaning just for messages that carry a tab index in wParam. A -1 passed through WPARAM
  // comes back as -1 here and fails the test.
  const bool valid = index >= 0 && index < bar->count();
  switch (message) {
    case TCM_GETITEMCOUNT:
      return bar->count();
    case TCM_INSERTITEMA: {
      const auto* item = reinterpret_cast<const TCITEMA*>(lParam);
      if (item == nullptr || index < 0) return -1;
      const char* text = (item->mask & TCIF_TEXT) && item->pszText != nullptr ? item->pszText : "";
      // An index past the end appends: with 3 tabs, 10 becomes 3. The result is the position
      // taken, and a missing text gives an empty label.
      return bar->insertTab(std::min(index, bar->count()), QString::fromLocal8Bit(text));
    }
    case TCM_SETITEMA: {
      const auto* item = reinterpret_cast<const TCITEMA*>(lParam);
      if (item == nullptr || !valid) return FALSE;
      if (item->mask & TCIF_TEXT)
        bar->setTabText(index, QString::fromLocal8Bit(item->pszText != nullptr ? item->pszText : ""));
      return TRUE;
    }
    case TCM_GETITEMA: {
      auto* item = reinterpret_cast<TCITEMA*>(lParam);
      if (item == nullptr || !valid) return FALSE;
      if ((item->mask & TCIF_TEXT) && item->pszText != nullptr && item->cchTextMax > 0) {
        const QByteArray text = bar->tabText(index).toLocal8Bit();
        // Leaves a byte for the terminator: "Status" with cchTextMax 4 comes back as "Sta".
        // Without a buffer nothing is written, yet the result is still TRUE.
        const size_t n = std::min<size_t>(static_cast<size_t>(text.size()), static_cast<size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, text.constData(), n);
        item->pszText[n] = '\0';
      }
      return TRUE;
    }
    case TCM_SETITEMSIZE: {
      // Width and height travel as the low and high words of lParam, so each is 0 to 65535; the
      // old size goes back packed the same way.
      const SIZE previous = bar->SetItemSize(SIZE{LOWORD(static_cast<uintptr_t>(lParam)),
                                                  HIWORD(static_cast<uintptr_t>(lParam))});
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(previous.cx), static_cast<WORD>(previous.cy)));
    }
    case TCM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || !valid) return FALSE;
      // A RECT's right and bottom lie one past the last pixel, but QRect::right() is the last
      // pixel itself. Left 10 and width 50 must give 60, not 59, hence the sums below.
      const QRect r = bar->tabRect(index);
      *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
      return TRUE;
    }
    case TCM_GETCURSEL:
      return bar->currentIndex();
    case TCM_SETCURSEL: {
      // Read before the change, since it is the result. An invalid index returns -1 and leaves the
      // selection alone.
      const int previous = bar->currentIndex();
      if (!valid) return -1;
      bar->setCurrentIndex(index);
      return previous;
    }
    case WM_STYLECHANGED:
      // wParam tells which style word changed; a change of the extended style does not touch the
      // layout.
      if (static_cast<int>(wParam) == GWL_STYLE && lParam != 0)
        bar->SetFixedWidthStyle((reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew & TCS_FIXEDWIDTH) != 0);
      return 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

// SendMessage is not const, hence the cast; the message itself just reads the count.
int CTabCtrl::GetItemCount() const { return static_cast<int>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMCOUNT)); }

LONG CTabCtrl::InsertItem(int index, LPCSTR text) {
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  // The item's text pointer is not const because TCM_GETITEMA writes through it; the insert case
  // only reads it.
  item.pszText = const_cast<LPSTR>(text);
  return static_cast<LONG>(SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CTabCtrl::SetItem(int index, TCITEMA* item) {
  return static_cast<BOOL>(SendMessage(TCM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
}

BOOL CTabCtrl::GetItem(int index, TCITEMA* item) const {
  // The caller fills in mask, pszText and cchTextMax beforehand, as they decide whether and how
  // much text is copied.
  return static_cast<BOOL>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMA, static_cast<WPARAM>(index),
                                                                   reinterpret_cast<LPARAM>(item)));
}

SIZE CTabCtrl::SetItemSize(SIZE size) {
  const LRESULT previous =
      SendMessage(TCM_SETITEMSIZE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy))));
  // Undoes the MAKELONG of the message's answer: low word width, high word height.
  return SIZE{LOWORD(static_cast<uintptr_t>(previous)), HIWORD(static_cast<uintptr_t>(previous))};
}

BOOL CTabCtrl::GetItemRect(int index, RECT* rect) const {
  return static_cast<BOOL>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index),
                                                                   reinterpret_cast<LPARAM>(rect)));
}

int CTabCtrl::GetCurSel() const { return static_cast<int>(const_cast<CTabCtrl*>(this)->SendMessage(TCM_GETCURSEL)); }

int CTabCtrl::SetCurSel(int index) {
  return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index)));
}
