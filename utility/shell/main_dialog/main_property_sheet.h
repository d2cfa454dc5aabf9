// CMyPropSheet: the tabbed sheet that fills the main dialog, a child window
// holding the status, profile list, options and help pages (the main
// dialog owns the pages; the sheet only refers to them). It sets its tabs'
// font (the tab control's own font in "Tahoma"), their texts from the
// language module and one fixed width for all of them.
#pragma once

#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/property_sheet.h"

inline constexpr int kMainSheetTabWidth = 110;
inline constexpr char kMainSheetTabFace[] = "Tahoma";
inline constexpr int kMainSheetPageCount = 4;

class CMyPropSheet : public CPropertySheet {
  DECLARE_DYNAMIC(CMyPropSheet)

 public:
  CMyPropSheet(const char* caption, CWnd* pParent = nullptr, UINT selectPage = 0);
  CMyPropSheet(UINT captionId, CWnd* pParent = nullptr, UINT selectPage = 0);
  CMyPropSheet(const CString& caption, CWnd* pParent = nullptr, UINT selectPage = 0);
  ~CMyPropSheet() override;

  BOOL OnInitDialog() override;

 private:
  CFont m_tabFont;
};
