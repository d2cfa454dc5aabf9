// A user's hand on the advanced sheet: an entry of one of its lists
// chosen as a click on it, the one-line key-index list scrolled to an
// item, a tab clicked; the texts of what a list shows.
#pragma once

#include <QAbstractButton>
#include <QTabBar>
#include <string>
#include <vector>

#include "platform/afx/list_controls.h"
#include "utility/profiles/advanced_prop_sheet.h"

namespace sheet_driver {

// The page of the sheet that holds the control.
inline CWnd* PageOf(CAdvancedPropSheet* sheet, UINT id) {
  for (int i = 0; i < sheet->GetPageCount(); ++i) {
    CPropertyPage* page = sheet->GetPage(i);
    if (page->m_hWnd != nullptr && page->GetDlgItem(int(id)) != nullptr) return page;
  }
  return nullptr;
}

inline void Choose(CAdvancedPropSheet* sheet, UINT id, int position) {
  CWnd* page = PageOf(sheet, id);
  auto* list = static_cast<CComboBox*>(page->GetDlgItem(int(id)));
  list->SetCurSel(position);
  page->SendMessage(WM_COMMAND, WPARAM(id | (CBN_SELCHANGE << 16)), reinterpret_cast<LPARAM>(list->m_hWnd));
}

// The entry whose text is `text`, chosen; false when the list has none.
inline bool ChooseText(CAdvancedPropSheet* sheet, UINT id, const std::string& text) {
  CWnd* page = PageOf(sheet, id);
  auto* list = static_cast<CComboBox*>(page->GetDlgItem(int(id)));
  for (int i = 0; i < list->GetCount(); ++i) {
    CString entry;
    list->GetLBText(i, entry);
    if (std::string(entry) == text) {
      Choose(sheet, id, i);
      return true;
    }
  }
  return false;
}

inline void ScrollKeyIndex(CAdvancedPropSheet* sheet, int index) {
  static_cast<CListBox*>(PageOf(sheet, IDC_ADV_KEY_INDEX)->GetDlgItem(int(IDC_ADV_KEY_INDEX)))->SetTopIndex(index);
}

inline void ClickIn(CAdvancedPropSheet* sheet, UINT id) {
  auto* button = qobject_cast<QAbstractButton*>(PageOf(sheet, id)->GetDlgItem(int(id))->GetWidget());
  button->click();
}

// A click on the sheet's tab.
inline void ClickTab(CAdvancedPropSheet* sheet, int tab) {
  QTabBar* bar = sheet->GetTabControl()->GetTabBar();
  emit bar->tabBarClicked(tab);
}

inline std::vector<std::string> Entries(CAdvancedPropSheet* sheet, UINT id) {
  std::vector<std::string> texts;
  auto* list = static_cast<CComboBox*>(PageOf(sheet, id)->GetDlgItem(int(id)));
  for (int i = 0; i < list->GetCount(); ++i) {
    CString entry;
    list->GetLBText(i, entry);
    texts.push_back(std::string(entry));
  }
  return texts;
}

inline std::string EntryText(CAdvancedPropSheet* sheet, UINT id) {
  CWnd* page = PageOf(sheet, id);
  auto* list = static_cast<CComboBox*>(page->GetDlgItem(int(id)));
  const int at = list->GetCurSel();
  if (at < 0) return "";
  CString text;
  list->GetLBText(at, text);
  return std::string(text);
}

inline void TypeIn(CAdvancedPropSheet* sheet, UINT id, const std::string& text) {
  PageOf(sheet, id)->GetDlgItem(int(id))->SetWindowText(text.c_str());
}

}  // namespace sheet_driver
