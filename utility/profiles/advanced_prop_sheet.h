// CAdvancedPropSheet: the advanced settings of one profile, a two-page
// sheet shown inside the new connection and encryption settings dialogs
// when the user opens their advanced part: page 0 the security page
// (CAdvPropPage), page 1 the 802.1X page (CAdvAuthPage). It edits the
// host's record in place and tells the host (WM_PROFILE_PAGE_CHANGED,
// wParam 0 no key, 1 WEP key, 2 WPA pass phrase) which key the chosen
// security needs.
#pragma once

#include "adapterlib/client/client_api.h"
#include "platform/afx/cstring.h"
#include "platform/afx/property_sheet.h"
#include "utility/profiles/adv_auth_page.h"
#include "utility/profiles/adv_prop_page.h"

class CAdvancedPropSheet : public CPropertySheet {
  DECLARE_DYNAMIC(CAdvancedPropSheet)

 public:
  // `channelChoice`: the ad hoc channel can be chosen and is written back.
  CAdvancedPropSheet(WirelessProfile* profile, BOOL channelChoice);

  // Made a child window of `host`, visible; the host places and hides it.
  BOOL CreateIn(CWnd* host);
  // Writes the pages into the record (the 802.1X page once the user has
  // been on it); the record the sheet reports.
  void SaveToProfile();
  WirelessProfile* Profile() const { return m_pProfile; }
  // Checks the 802.1X settings; on a refusal `message` says why and the
  // host is asked to show the sheet (WM_ADVANCED_TOGGLE).
  BOOL ValidateAuthPage(CString& message);
  // The key-index choice follows the host's key form.
  void EnableKeyIndex(BOOL allowed);
  // A page is being left: what it shows goes into the record.
  void OnLeavingPage(int page);

  CAdvPropPage& SecurityPage() { return m_SecurityPage; }
  CAdvAuthPage& AuthPage() { return m_AuthPage; }
  BOOL AuthPageVisited() const { return m_bAuthPageVisited; }

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnProfilePageChanged(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  WirelessProfile* m_pProfile;
  CAdvPropPage m_SecurityPage;
  CAdvAuthPage m_AuthPage;
  BYTE m_bAuthPageVisited = 0;
  BOOL m_bValidating = FALSE;  // the sheet itself switches pages
};
