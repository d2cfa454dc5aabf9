// Property sheets over a Qt tab bar with the pages as child dialogs; see
// property_sheet.h.
#include "platform/afx/property_sheet.h"

#include <QTabBar>

#include "platform/afx/message_pump.h"

// Shows a set of dialog pages one at a time under a row of tabs. Pages are normally added first;
// Create then sizes the sheet to fit them, builds the tab bar and activates the starting page. Tab
// clicks and program calls both go through SetActivePage, which asks the current page for leave
// before switching. Tab index and page index must stay equal, since one number selects both.
CPropertyPage::CPropertyPage(UINT templateId) : CDialog(templateId) {}

CPropertySheet::CPropertySheet(const char* caption, CWnd* pParent, UINT selectPage)
    : selectPage_(selectPage), caption_(caption != nullptr ? caption : "") {
  (void)pParent;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  pages_.push_back(page);
  // Before Create there is no tab bar and the page is only recorded; Create adds its tab later. A
  // page without a template still gets an empty tab, which keeps the indexes in step.
  if (tabs_ != nullptr) {
    const afx::DialogTemplate* t = afx::FindDialogTemplate(page->TemplateId());
    tabs_->addTab(QString::fromLocal8Bit(t != nullptr ? t->caption.c_str() : ""));
  }
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

QWidget* CPropertySheet::CreateWidget(QWidget* parent, DWORD, DWORD) { return new QWidget(parent); }

BOOL CPropertySheet::Create(CWnd* pParent, DWORD style, DWORD exStyle) {
  if (pParent == nullptr || pages_.empty()) return FALSE;
  // The sheet's size: the largest page in its own dialog units, under the tabs.
  int width = 0, height = 0;
  for (CPropertyPage* page : pages_) {
    const afx::DialogTemplate* t = afx::FindDialogTemplate(page->TemplateId());
    if (t == nullptr) return FALSE;
    // Dialog units depend on the font, so each page is converted with its own. Pages of 300x200
    // and 250x240 pixels give an area of 300x240.
    const RECT r = afx::DialogUnitsToPixels(RECT{0, 0, t->cx, t->cy},
                                            afx::DialogBaseUnits(afx::DialogFont(t->fontFace, t->pointSize)));
    width = std::max<int>(width, r.right);
    height = std::max<int>(height, r.bottom);
  }
  // The tab height is needed before the sheet's window exists, so a throwaway bar is measured.
  auto* probe = new QTabBar;
  probe->addTab("X");
  const int tabHeight = probe->sizeHint().height();
  delete probe;
  // Created hidden, so that it appears only once the tabs and first page are in place.
  if (!CreateEx(exStyle, caption_.c_str(), style & ~WS_VISIBLE, RECT{0, 0, width, height + tabHeight}, pParent, 0))
    return FALSE;
  tabs_ = new QTabBar(GetWidget());
  tabs_->setGeometry(0, 0, width, tabHeight);
  for (CPropertyPage* page : pages_) {
    // Not null here: the sizing loop has already refused pages without a template.
    const afx::DialogTemplate* t = afx::FindDialogTemplate(page->TemplateId());
    tabs_->addTab(QString::fromLocal8Bit(t->caption.c_str()));
  }
  // tabBarClicked reports user clicks only, so the setCurrentIndex calls in SetActivePage do not
  // come back here.
  QObject::connect(tabs_, &QTabBar::tabBarClicked, tabs_, [this](int index) {
    if (index != active_) SetActivePage(index);
  });
  OnInitDialog();
  // A starting page out of range falls back to the first: 5 with three pages gives 0.
  SetActivePage(static_cast<int>(selectPage_) < GetPageCount() ? static_cast<int>(selectPage_) : 0);
  if (style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* next = GetPage(index);
  if (next == nullptr || !afx::IsGuiThread()) return FALSE;
  if (CPropertyPage* current = GetActivePage()) {
    if (index == active_) return TRUE;
    // A page may refuse to be left; active_ then keeps its value and the caller gets FALSE.
    if (!current->OnKillActive()) {
      if (tabs_ != nullptr) tabs_->setCurrentIndex(active_);
      return FALSE;
    }
    current->ShowWindow(SW_HIDE);
  }
  // A page's window is made on its first activation and afterwards only hidden and shown, so its
  // controls keep their state.
  if (next->m_hWnd == nullptr) {
    if (!next->Create(next->TemplateId(), this)) return FALSE;
    next->MoveWindow(0, tabs_ != nullptr ? tabs_->height() : 0, next->GetWidget()->width(),
                     next->GetWidget()->height());
  }
  // Set before OnSetActive, so a handler that asks for the active page gets the new one.
  active_ = index;
  if (tabs_ != nullptr) tabs_->setCurrentIndex(index);
  next->OnSetActive();
  next->ShowWindow(SW_SHOW);
  return TRUE;
}

void CPropertySheet::SetTabText(int index, const char* text) {
  // Does nothing before Create, when there are no tabs to rename.
  if (tabs_ != nullptr && index >= 0 && index < tabs_->count())
    tabs_->setTabText(index, QString::fromLocal8Bit(text != nullptr ? text : ""));
}

std::string CPropertySheet::GetTabText(int index) const {
  if (tabs_ == nullptr || index < 0 || index >= tabs_->count()) return {};
  return tabs_->tabText(index).toLocal8Bit().toStdString();
}
