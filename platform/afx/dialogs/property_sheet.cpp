// Property sheets over the tab control with the pages as child dialogs; see
// property_sheet.h.
#include "platform/afx/dialogs/property_sheet.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/message_pump.h"

// Builds a child window that shows one page at a time under a row of tabs. Create sizes the window
// from the page templates, makes a tab for each page added so far and activates the first page to
// show. SetActivePage does every later switch, whether code asks for it or a click on a tab.
// active_ is an index into pages_ and stays -1 until a page has been activated. The pages are held
// as plain pointers, so they must live as long as the sheet uses them.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

std::string PageCaption(const CPropertyPage* page) {
  const afx::DialogTemplate* t = afx::FindDialogTemplate(page->TemplateId());
  return t != nullptr ? t->caption : "";
}

// The sheet's window: the tabs above and the pages' pane, framed as a
// tab control's display area, below them.
class SheetWidget : public QWidget {
 public:
  explicit SheetWidget(QWidget* parent) : QWidget(parent) {}
  void SetTabBar(QTabBar* bar) { bar_ = bar; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (bar_ == nullptr) return;
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // The frame starts a little above the lower edge of the tabs so that the selected tab joins
    // the pane. With tabs 22 high and an overlap of 2 it starts at y 20 and is height() - 20 high,
    // which still ends at the widget's bottom.
    frame.rect = QRect(0, bar_->height() - overlap, width(), height() - bar_->height() + overlap);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->size();
    frame.tabBarRect = bar_->geometry();
    frame.selectedTabRect = bar_->tabRect(bar_->currentIndex()).translated(bar_->pos());
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
  }

 private:
  QTabBar* bar_ = nullptr;
};

}  // namespace

CPropertyPage::CPropertyPage(UINT templateId) : CDialog(templateId) {}

CPropertySheet::CPropertySheet(const char* caption, CWnd* pParent, UINT selectPage)
    : selectPage_(selectPage), caption_(caption != nullptr ? caption : "") {
  (void)pParent;
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* pParent, UINT selectPage) : selectPage_(selectPage) {
  (void)pParent;
  CString caption;
  caption.LoadString(captionId);
  caption_ = caption.str();
}

CPropertySheet::~CPropertySheet() = default;

void CPropertySheet::AddPage(CPropertyPage* page) {
  pages_.push_back(page);
  // Before Create there is no tab control, and Create makes the tabs of the pages collected so
  // far. Both lists grow at the end, so a tab and its page share an index.
  if (tabControl_ != nullptr && tabControl_->m_hWnd != nullptr)
    tabControl_->InsertItem(tabControl_->GetItemCount(), PageCaption(page).c_str());
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  // GetActivePage relies on the range test: with active_ at -1 it gets nullptr.
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

CTabCtrl* CPropertySheet::GetTabControl() const {
  return tabControl_ != nullptr && tabControl_->m_hWnd != nullptr ? tabControl_.get() : nullptr;
}

QWidget* CPropertySheet::CreateWidget(QWidget* parent, DWORD, DWORD) { return new SheetWidget(parent); }

int CPropertySheet::TabHeight() const {
  CTabCtrl* tabs = GetTabControl();
  return tabs != nullptr ? tabs->GetWidget()->height() : 0;
}

BOOL CPropertySheet::Create(CWnd* pParent, DWORD style, DWORD exStyle) {
  if (pParent == nullptr || pages_.empty()) return FALSE;
  // The sheet's size: the largest page in its own dialog units, under the tabs.
  int width = 0, height = 0;
  for (CPropertyPage* page : pages_) {
    const afx::DialogTemplate* t = afx::FindDialogTemplate(page->TemplateId());
    if (t == nullptr) return FALSE;
    // Each page is converted with the base units of its own font, so pages with equal template
    // sizes can differ in pixels.
    const RECT r = afx::DialogUnitsToPixels(RECT{0, 0, t->cx, t->cy},
                                            afx::DialogBaseUnits(afx::DialogFont(t->fontFace, t->pointSize)));
    width = std::max<int>(width, r.right);
    height = std::max<int>(height, r.bottom);
  }
  // WS_VISIBLE is held back until the tabs, the first page and OnInitDialog are done.
  if (!CreateEx(exStyle, caption_.c_str(), style & ~WS_VISIBLE, RECT{0, 0, width, height}, pParent, 0))
    return FALSE;
  tabControl_ = std::make_unique<CTabCtrl>();
  if (!tabControl_->Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, width, 0}, this, kSheetTabControlId)) return FALSE;
  for (CPropertyPage* page : pages_) tabControl_->InsertItem(tabControl_->GetItemCount(), PageCaption(page).c_str());
  QTabBar* bar = tabControl_->GetTabBar();
  bar->setDrawBase(false);  // the pane's frame is the base
  // The bar's height is known only now that the tabs are in it. The sheet grows by the same
  // amount: a largest page of 150 under a bar of 22 gives 172.
  bar->resize(width, bar->sizeHint().height());
  static_cast<SheetWidget*>(GetWidget())->SetTabBar(bar);
  GetWidget()->resize(width, height + bar->height());
  QObject::connect(bar, &QTabBar::tabBarClicked, bar, [this](int index) {
    if (index != active_) SetActivePage(index);
  });
  // The selected page exists before the sheet's own initialisation runs.
  SetActivePage(static_cast<int>(selectPage_) < GetPageCount() ? static_cast<int>(selectPage_) : 0);
  OnInitDialog();
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

// The order matters: the current page is asked first, then hidden, and only then is the next one
// made and shown. A refusal therefore leaves the page and active_ as they were. Activating the
// page that is already active returns TRUE without calling either page.
BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* next = GetPage(index);
  if (next == nullptr || !afx::IsGuiThread()) return FALSE;
  CTabCtrl* tabs = GetTabControl();
  if (CPropertyPage* current = GetActivePage()) {
    if (index == active_) return TRUE;
    if (!current->OnKillActive()) {
      if (tabs != nullptr) tabs->SetCurSel(active_);
      return FALSE;
    }
    current->ShowWindow(SW_HIDE);
  }
  // A page's window is made once and kept, so later activations find its controls as they were
  // left.
  if (next->m_hWnd == nullptr) {
    if (!next->Create(next->TemplateId(), this)) return FALSE;
    next->MoveWindow(0, TabHeight(), next->GetWidget()->width(), next->GetWidget()->height());
  }
  // Set before OnSetActive runs, so that a page asking the sheet for its active page there gets
  // itself.
  active_ = index;
  if (tabs != nullptr) tabs->SetCurSel(index);
  next->OnSetActive();
  next->ShowWindow(SW_SHOW);
  return TRUE;
}

void CPropertySheet::SetTabText(int index, const char* text) {
  CTabCtrl* tabs = GetTabControl();
  if (tabs == nullptr) return;
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPSTR>(text != nullptr ? text : "");
  tabs->SetItem(index, &item);
}

std::string CPropertySheet::GetTabText(int index) const {
  CTabCtrl* tabs = GetTabControl();
  if (tabs == nullptr) return {};
  char text[256] = {};
  TCITEMA item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  return tabs->GetItem(index, &item) ? std::string(text) : std::string();
}
