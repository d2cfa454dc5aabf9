// CPropertySheet and CPropertyPage: a sheet of pages with a row of tabs,
// created as a child of a window (the main dialog places its sheet over a
// placeholder). Each page is a child dialog built from its own template; a
// page is created when it is first activated, as the framework does, and
// OnSetActive / OnKillActive run as the active page changes. The tabs are
// the sheet's tab control (GetTabControl), one tab per page with the
// page template's caption. The sheet handles no window message by number,
// so messages in the WM_USER range pass through it to its message map like
// any other.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/controls/tab_control.h"

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)

 public:
  explicit CPropertyPage(UINT templateId);
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return TRUE; }
  UINT TemplateId() const { return m_nIDTemplate; }
};

// The id of the sheet's tab control among the sheet's children.
inline constexpr UINT kSheetTabControlId = 0x3020;

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)

 public:
  explicit CPropertySheet(const char* caption = nullptr, CWnd* pParent = nullptr, UINT selectPage = 0);
  // The caption is a string of the resource module.
  CPropertySheet(UINT captionId, CWnd* pParent, UINT selectPage);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetActiveIndex() const { return active_; }
  CPropertyPage* GetActivePage() const { return GetPage(active_); }
  // Activates a page (creating it on first use); FALSE when the current
  // page refuses to be left or the index is out of range.
  BOOL SetActivePage(int index);
  void SetTabText(int index, const char* text);
  std::string GetTabText(int index) const;
  // The tab control once the sheet's window exists; nullptr before.
  CTabCtrl* GetTabControl() const;

  // Creates the sheet as a child window at the parent's client origin,
  // sized for its largest page under the tabs, activates the selected page
  // and then runs OnInitDialog (the sheet's initialisation finds its first
  // page made, as the framework's does).
  BOOL Create(CWnd* pParent, DWORD style = WS_CHILD | WS_VISIBLE, DWORD exStyle = 0);
  virtual BOOL OnInitDialog() { return TRUE; }

 protected:
  QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

 private:
  int TabHeight() const;

  std::vector<CPropertyPage*> pages_;
  std::unique_ptr<CTabCtrl> tabControl_;
  int active_ = -1;
  UINT selectPage_;
  std::string caption_;
};
