// The main property sheet's tabs; see main_property_sheet.h.
#include "utility/shell/main_dialog/main_property_sheet.h"

#include <cstring>

#include "utility/shell/app/tamsoview_resources.h"

IMPLEMENT_DYNAMIC(CMyPropSheet, CPropertySheet)

CMyPropSheet::CMyPropSheet(const char* caption, CWnd* pParent, UINT selectPage)
    : CPropertySheet(caption, pParent, selectPage) {}

CMyPropSheet::CMyPropSheet(UINT captionId, CWnd* pParent, UINT selectPage)
    : CPropertySheet(captionId, pParent, selectPage) {}

CMyPropSheet::CMyPropSheet(const CString& caption, CWnd* pParent, UINT selectPage)
    : CPropertySheet(static_cast<const char*>(caption), pParent, selectPage) {}

CMyPropSheet::~CMyPropSheet() { m_tabFont.DeleteObject(); }

BOOL CMyPropSheet::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  CTabCtrl* tabs = GetTabControl();
  if (tabs == nullptr) return result;

  // The tab control's own font in another face.
  LOGFONT logFont;
  std::memset(&logFont, 0, sizeof logFont);
  // With no font set on the control, the record stays zeroed and only the face name below is
  // chosen.
  if (CFont* current = tabs->GetFont()) current->GetLogFont(&logFont);
  std::memset(logFont.lfFaceName, 0, sizeof logFont.lfFaceName);
  // The copy stops one byte short of the zeroed field, so the name stays terminated.
  std::strncpy(logFont.lfFaceName, kMainSheetTabFace, sizeof logFont.lfFaceName - 1);
  m_tabFont.DeleteObject();
  m_tabFont.CreateFontIndirect(&logFont);
  // The control uses the font without owning it, so the font is a member that lives as long as the
  // sheet.
  tabs->SetFont(&m_tabFont, TRUE);

  // Without a language module the texts load empty and the tabs stay so.
  for (int i = 0; i < kMainSheetPageCount; ++i) {
    CString text;
    // The text IDs must be consecutive and in page order: tab 2 loads IDS_TAB_STATUS + 2.
    text.LoadString(IDS_TAB_STATUS + static_cast<UINT>(i));
    TCITEM item;
    std::memset(&item, 0, sizeof item);
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(static_cast<const char*>(text));
    tabs->SetItem(i, &item);
  }

  // The width takes effect only with the fixed-width style added next.
  tabs->SetItemSize(SIZE{kMainSheetTabWidth, 0});
  tabs->ModifyStyle(0, TCS_FIXEDWIDTH);
  return result;
}
