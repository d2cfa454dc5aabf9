/*
 * Joins the security page and the 802.1X page over one record that the caller owns and must keep
 * alive as long as the sheet. A page being left is saved at once, and SaveToProfile writes the
 * security page before the 802.1X page. Key-kind messages from the security page are passed on to
 * the sheet's parent.
 */
#include "utility/profiles/advanced_prop_sheet.h"

#include "platform/afx/private_messages.h"
#include "platform/afx/tab_control.h"

IMPLEMENT_DYNAMIC(CAdvancedPropSheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CAdvancedPropSheet, CPropertySheet)
  ON_MESSAGE(WM_PROFILE_PAGE_CHANGED, OnProfilePageChanged)
END_MESSAGE_MAP()

CAdvancedPropSheet::CAdvancedPropSheet(WirelessProfile* profile, BOOL channelChoice)
    : CPropertySheet("", nullptr, 0), m_pProfile(profile), m_SecurityPage(channelChoice) {
  AddPage(&m_SecurityPage);
  AddPage(&m_AuthPage);
}

BOOL CAdvancedPropSheet::CreateIn(CWnd* host) {
  if (!Create(host, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT)) return FALSE;
  ModifyStyle(0, WS_TABSTOP);
  return TRUE;
}

BOOL CAdvancedPropSheet::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  CString security, dot1x;
  security.LoadString(2166);
  dot1x.LoadString(2167);
  SetTabText(0, security);
  SetTabText(1, dot1x);
  if (CTabCtrl* tabs = GetTabControl()) tabs->SetItemSize(SIZE{150, 0});
  return TRUE;
}

LRESULT CAdvancedPropSheet::OnProfilePageChanged(WPARAM wParam, LPARAM) {
  if (CWnd* host = GetParent()) host->SendMessage(WM_PROFILE_PAGE_CHANGED, wParam, 0);
  return 0;
}

void CAdvancedPropSheet::OnLeavingPage(int page) {
  if (page == 0) {
    // The 802.1X page sees the authentication just chosen.
    if (!m_bValidating) m_bAuthPageVisited = 1;
    m_SecurityPage.SaveToProfile();
  } else if (page == 1) {
    m_AuthPage.SaveToProfile();
  }
}

void CAdvancedPropSheet::SaveToProfile() {
  m_SecurityPage.SaveToProfile();
  if (m_bAuthPageVisited) m_AuthPage.SaveToProfile();
}

BOOL CAdvancedPropSheet::ValidateAuthPage(CString& message) {
  // SetActivePage(1) makes the security page report that it is being left; the flag keeps that
  // from counting as a visit by the user.
  m_bValidating = TRUE;
  if (GetActiveIndex() != 1) SetActivePage(1);
  const BOOL valid = m_AuthPage.m_hWnd != nullptr ? m_AuthPage.Validate(message) : TRUE;
  // Only a valid page gives way to page 0; after a refusal the 802.1X page stays in front for
  // correction. A page without a window counts as valid.
  if (valid) SetActivePage(0);
  m_bValidating = FALSE;
  if (valid) return TRUE;
  if (CWnd* host = GetParent()) host->SendMessage(WM_ADVANCED_TOGGLE, 0, 0);
  return FALSE;
}

void CAdvancedPropSheet::EnableKeyIndex(BOOL allowed) { m_SecurityPage.SetKeyIndexAllowed(allowed); }
