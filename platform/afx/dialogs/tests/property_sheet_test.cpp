// Property sheets: a child sheet sized for its largest page; pages made on
// first activation (their initialisation runs once); a page that refuses to
// be left keeps the sheet where it is; the private messages of the WM_USER
// range reach the sheet's own map untouched.
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "platform/afx/messages/private_messages.h"
#include "platform/afx/dialogs/property_sheet.h"

namespace {

// Runs sheets inside a host dialog and checks when pages are made, in which order they are called
// and what the tabs show. Page writes its calls into a log shared by the pages of a test, so a
// single comparison covers both the calls and their order. Sheet notes whether a page window
// existed during its own initialisation and keeps what its message map delivers. The templates are
// registered first, since Create fails for a page whose template is not found.
constexpr UINT kHostTemplate = 9200;
constexpr UINT kSmallPage = 9201;
constexpr UINT kLargePage = 9202;

class Page : public CPropertyPage {
 public:
  Page(UINT id, std::vector<std::string>& log, const char* name) : CPropertyPage(id), log_(log), name_(name) {}
  BOOL OnInitDialog() override {
    log_.push_back(name_ + " init");
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnSetActive() override {
    log_.push_back(name_ + " active");
    return TRUE;
  }
  BOOL OnKillActive() override {
    log_.push_back(name_ + " leave");
    return allowLeave;
  }
  // Returned by OnKillActive, so a test can switch the refusal on and off while the sheet is
  // running.
  bool allowLeave = true;

 private:
  // A reference: the test's vector has to be declared before the pages that write to it.
  std::vector<std::string>& log_;
  std::string name_;
};

class Sheet : public CPropertySheet {
 public:
  BOOL OnInitDialog() override {
    // Called from within Create, after the first activation, so the result records the order of
    // those two steps.
    firstPageMadeAtInit = GetActivePage() != nullptr && GetActivePage()->m_hWnd != nullptr;
    return CPropertySheet::OnInitDialog();
  }
  bool firstPageMadeAtInit = false;
  std::vector<UINT> received;
  LRESULT OnPrivate(WPARAM w, LPARAM) {
    received.push_back(static_cast<UINT>(w));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Sheet, CPropertySheet)
  ON_MESSAGE(WM_PROFILE_PAGE_CHANGED, OnPrivate)
END_MESSAGE_MAP()

class Host : public CDialog {
 public:
  Host() : CDialog(kHostTemplate) {}
};

TEST(PropertySheetTest, PagesAreMadeOnFirstActivationAndMayRefuseToBeLeft) {
  afx::RegisterDialogTemplate({kHostTemplate, 0, 0, 300, 200, WS_POPUP | WS_CAPTION, 0, "host", "Arial", 10, {}});
  afx::RegisterDialogTemplate({kSmallPage, 0, 0, 100, 50, WS_CHILD, 0, "Small", "Arial", 10, {}});
  afx::RegisterDialogTemplate({kLargePage, 0, 0, 200, 150, WS_CHILD, 0, "Large", "Arial", 10, {}});
  Host host;
  ASSERT_TRUE(host.Create(kHostTemplate));
  std::vector<std::string> log;
  Page small(kSmallPage, log, "small"), large(kLargePage, log, "large");
  Sheet sheet;
  sheet.AddPage(&small);
  sheet.AddPage(&large);
  ASSERT_TRUE(sheet.Create(&host));

  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"small init", "small active"}));
  EXPECT_EQ(large.m_hWnd, nullptr);  // not made before it is shown
  EXPECT_EQ(sheet.GetTabText(1), "Large");

  log.clear();
  EXPECT_TRUE(sheet.SetActivePage(1));
  // The old page is left before the new one is created, and creation runs OnInitDialog before
  // OnSetActive is called.
  EXPECT_EQ(log, (std::vector<std::string>{"small leave", "large init", "large active"}));
  // Visibility is asked relative to the sheet, because the host dialog itself is not shown in this
  // test.
  EXPECT_TRUE(large.GetWidget()->isVisibleTo(sheet.GetWidget()));
  EXPECT_FALSE(small.GetWidget()->isVisibleTo(sheet.GetWidget()));
  EXPECT_EQ(sheet.GetWidget()->width(), large.GetWidget()->width());  // sized for the largest page
  EXPECT_GT(sheet.GetWidget()->height(), large.GetWidget()->height());  // and the tabs

  log.clear();
  large.allowLeave = false;
  EXPECT_FALSE(sheet.SetActivePage(0));
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  large.allowLeave = true;
  EXPECT_TRUE(sheet.SetActivePage(0));
  // The first "large leave" is the refused attempt and the second the accepted one. The small
  // page's window already existed, so only its activation is logged.
  EXPECT_EQ(log, (std::vector<std::string>{"large leave", "large leave", "small active"}));  // no second init

  sheet.SetTabText(0, "Status");
  EXPECT_EQ(sheet.GetTabText(0), "Status");
  EXPECT_EQ(sheet.SendMessage(WM_PROFILE_PAGE_CHANGED, 2, 0), 0);
  EXPECT_EQ(sheet.received, std::vector<UINT>{2});
  host.DestroyWindow();
  EXPECT_EQ(small.m_hWnd, nullptr);  // children go with the host
}

TEST(PropertySheetTest, TabsAreTheSheetsTabControlAndClassesKnowWhatTheyAre) {
  afx::RegisterDialogTemplate({kHostTemplate, 0, 0, 300, 200, WS_POPUP | WS_CAPTION, 0, "host", "Arial", 10, {}});
  afx::RegisterDialogTemplate({kSmallPage, 0, 0, 100, 50, WS_CHILD, 0, "Small", "Arial", 10, {}});
  Host host;
  ASSERT_TRUE(host.Create(kHostTemplate));
  std::vector<std::string> log;
  // Two pages may share a template: each builds its own window from it, and both get the caption
  // "Small".
  Page page(kSmallPage, log, "page"), added(kSmallPage, log, "added");
  Sheet sheet;
  sheet.AddPage(&page);
  EXPECT_EQ(sheet.GetTabControl(), nullptr);  // no window yet
  ASSERT_TRUE(sheet.Create(&host));
  EXPECT_TRUE(sheet.firstPageMadeAtInit);  // the sheet's initialisation finds its first page
  // The sheet's window exists by now, so the tab comes from AddPage itself and not from Create.
  sheet.AddPage(&added);  // a page added later gets its tab too
  CTabCtrl* tabs = sheet.GetTabControl();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetParent(), &sheet);
  EXPECT_EQ(tabs->GetItemCount(), 2);
  EXPECT_EQ(sheet.GetTabText(1), "Small");
  EXPECT_EQ(page.GetWidget()->y(), tabs->GetWidget()->height());  // the page under the tabs
  EXPECT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(tabs->GetCurSel(), 1);

  // Sheet declares no runtime class of its own, so the name reported is that of its base. The same
  // holds for Page below.
  EXPECT_STREQ(sheet.GetRuntimeClass()->m_lpszClassName, "CPropertySheet");
  EXPECT_TRUE(sheet.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(sheet.IsKindOf(RUNTIME_CLASS(CDialog)));
  EXPECT_STREQ(page.GetRuntimeClass()->m_lpszClassName, "CPropertyPage");
  EXPECT_TRUE(page.IsKindOf(RUNTIME_CLASS(CDialog)));
  EXPECT_TRUE(tabs->IsKindOf(RUNTIME_CLASS(CTabCtrl)));
  host.DestroyWindow();
}

}  // namespace
