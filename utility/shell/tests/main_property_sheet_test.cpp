// The main property sheet in the main dialog: a visible child at the
// placeholder's corner less 7 pixels, its four pages in order, four tabs of
// the same fixed width in the tab control's font with the face "Tahoma" and
// the language module's texts (saved as an image of the window); without a
// language module the tabs stay empty and the pages still change.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTabBar>

#include "platform/afx/drawing/fonts.h"
#include "platform/kernel/tests/run_folder.h"
#include "utility/shell/main_dialog/main_property_sheet.h"
#include "utility/shell/tests/shell_fixture.h"
#include "utility/shell/app/utility_globals.h"

namespace {

struct SheetView {
  QRect sheet, placeholder;
  bool sheetVisible = false;
  DWORD style = 0, exStyle = 0, tabStyle = 0;
  bool childOfDialog = false;
  std::vector<CPropertyPage*> pages;
  std::vector<QRect> tabs;
  std::vector<std::string> texts;
  LOGFONTA tabFont{}, dialogFont{};
  std::string className;
  bool kindOfSheet = false;
  int pageWidth = 0;
  QImage image;
};

SheetView Look(CUtilityDlg& d) {
  QApplication::processEvents();
  SheetView v;
  CMyPropSheet* sheet = d.PropertySheet();
  if (sheet == nullptr || sheet->GetTabControl() == nullptr) return v;
  v.sheet = sheet->GetWidget()->geometry();
  v.placeholder = d.GetDlgItem(IDC_SHEET_PLACEHOLDER)->GetWidget()->geometry();
  v.sheetVisible = sheet->IsWindowVisible();
  v.style = sheet->GetStyle();
  v.exStyle = sheet->GetExStyle();
  v.childOfDialog = sheet->GetParent() == &d;
  for (int i = 0; i < sheet->GetPageCount(); ++i) v.pages.push_back(sheet->GetPage(i));
  CTabCtrl* tabs = sheet->GetTabControl();
  v.tabStyle = tabs->GetStyle();
  for (int i = 0; i < tabs->GetItemCount(); ++i) {
    RECT r{};
    tabs->GetItemRect(i, &r);
    v.tabs.push_back(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)));
    v.texts.push_back(sheet->GetTabText(i));
  }
  tabs->GetFont()->GetLogFont(&v.tabFont);
  v.dialogFont = afx::LogFontOf(d.GetWidget()->font());
  v.className = sheet->GetRuntimeClass()->m_lpszClassName;
  v.kindOfSheet = sheet->IsKindOf(RUNTIME_CLASS(CPropertySheet));
  v.pageWidth = d.StatusPage().GetWidget()->width();
  v.image = d.GetWidget()->grab().toImage();
  return v;
}

class MainPropertySheetTest : public ShellTest {
 protected:
  ProgramFolder folder{{}};
};

TEST_F(MainPropertySheetTest, SheetSitsOverThePlaceholderWithFourEqualTabs) {
  SheetView v;
  std::vector<CPropertyPage*> owned;
  RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    v = Look(d);
    owned = {&d.StatusPage(), &d.ProfilesPage(), &d.OptionsPage(), &d.HelpPage()};
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  ASSERT_FALSE(v.tabs.empty());
  EXPECT_EQ(v.sheet.topLeft(), v.placeholder.topLeft() - QPoint(7, 7));
  EXPECT_EQ(v.sheet.width(), v.pageWidth);  // moved, not resized
  EXPECT_TRUE(v.sheetVisible);
  EXPECT_TRUE(v.childOfDialog);
  EXPECT_EQ(v.style & (WS_CHILD | WS_VISIBLE | WS_TABSTOP), WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  EXPECT_EQ(v.exStyle, WS_EX_CONTROLPARENT);
  EXPECT_EQ(v.pages, owned);  // status, profiles, options, help
  EXPECT_EQ(v.className, "CMyPropSheet");
  EXPECT_TRUE(v.kindOfSheet);

  // Four tabs side by side, each 110 pixels whatever its text, with the
  // language module's texts.
  ASSERT_EQ(v.tabs.size(), 4u);
  EXPECT_EQ(v.tabStyle & TCS_FIXEDWIDTH, TCS_FIXEDWIDTH);
  for (size_t i = 0; i < v.tabs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v.tabs[i].width(), 110);
    EXPECT_EQ(v.tabs[i].left(), v.tabs[0].left() + static_cast<int>(i) * 110);
    EXPECT_EQ(v.texts[i], EnglishText(IDS_TAB_STATUS + static_cast<UINT>(i)));
    EXPECT_FALSE(v.texts[i].empty());
  }
  // The tab control's own font (the dialog's) with the other face.
  EXPECT_STREQ(v.tabFont.lfFaceName, "Tahoma");
  EXPECT_EQ(v.tabFont.lfHeight, v.dialogFont.lfHeight);
  EXPECT_EQ(v.tabFont.lfWeight, v.dialogFont.lfWeight);

  const std::string picture = tamso_testing::RunFolder(TAMSO_TEST_OUTPUT_DIR) + "/tamsoview_main_sheet.png";
  ASSERT_TRUE(v.image.save(QString::fromStdString(picture)));
  // The pages' pane is drawn over the placeholder, not the dialog's face.
  const QColor face = v.image.pixelColor(v.image.width() - 3, v.image.height() - 3);
  EXPECT_NE(v.image.pixelColor(v.placeholder.center()), face);
}

TEST_F(MainPropertySheetTest, WithoutALanguageModuleTheTabsStayEmptyAndThePagesStillChange) {
  setenv("LC_ALL", "ja_JP.UTF-8", 1);  // its module is not in the folder
  SheetView v;
  bool moduleLoaded = true;
  std::vector<int> reached;
  std::vector<bool> made;
  RunStart(folder.path(), {"Tamsoview"}, [&](CUtilityDlg& d) {
    moduleLoaded = g_hLanguageModule != nullptr;
    v = Look(d);
    CMyPropSheet* sheet = d.PropertySheet();
    for (int i : {3, 1, 2, 0}) {
      sheet->SetActivePage(i);
      reached.push_back(sheet->GetActiveIndex());
      made.push_back(sheet->GetActivePage()->m_hWnd != nullptr && sheet->GetActivePage()->IsWindowVisible());
    }
    d.PostMessage(WM_EXIT_UTILITY, 0, 0);
  });
  EXPECT_FALSE(moduleLoaded);
  ASSERT_EQ(v.texts.size(), 4u);
  for (size_t i = 0; i < v.texts.size(); ++i) {
    EXPECT_EQ(v.texts[i], "") << i;
    EXPECT_EQ(v.tabs[i].width(), 110) << i;
  }
  EXPECT_EQ(reached, (std::vector<int>{3, 1, 2, 0}));
  EXPECT_EQ(made, (std::vector<bool>{true, true, true, true}));
}

}  // namespace
