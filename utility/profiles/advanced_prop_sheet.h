// CAdvancedPropSheet: the advanced settings of one profile (network type,
// authentication, encryption, key index, ad hoc channel, 802.1X), shown
// inside the new connection and encryption settings dialogs when the user
// opens their advanced part. It edits the host's record in place and tells
// the host (WM_PROFILE_PAGE_CHANGED, wParam 0 no key, 1 WEP key, 2 WPA
// pass phrase) which key the chosen security needs.
#pragma once

#include "adapterlib/client/client_api.h"
#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/controls/list_controls.h"

inline constexpr UINT IDD_ADVANCED_SECURITY = 207;
inline constexpr UINT IDC_ADV_AUTH = 1134;
inline constexpr UINT IDC_ADV_ENCRYPTION = 1135;
inline constexpr UINT IDC_ADV_KEY_INDEX = 1137;
inline constexpr UINT IDC_ADV_ADHOC = 1138;
inline constexpr UINT IDC_ADV_CHANNEL_LABEL = 1247;
inline constexpr UINT IDC_ADV_CHANNEL = 1248;

class CAdvancedPropSheet : public CDialog {
 public:
  // `channelChoice`: the ad hoc channel can be chosen and is written back.
  CAdvancedPropSheet(WirelessProfile* profile, BOOL channelChoice);

  // Made a child window of `host`, visible; the host places and hides it.
  BOOL CreateIn(CWnd* host);
  // Writes the pages into the record; the record the sheet reports.
  void SaveToProfile();
  WirelessProfile* Profile() const { return m_pProfile; }
  // Checks the 802.1X settings; on a refusal `message` says why.
  BOOL ValidateAuthPage(CString& message);
  // The key-index choice follows the host's key form.
  void EnableKeyIndex(BOOL allowed);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  void OnAuthChanged();
  void OnEncryptionChanged();
  void OnAdhocClicked();
  void FillAuthList();
  void FillEncryptionList();
  void UpdateKeyIndex();
  void NotifyKeyKind();
  CComboBox* Combo(UINT id);

  WirelessProfile* m_pProfile;
  BOOL m_bChannelChoice;
  BOOL m_bKeyIndexAllowed = FALSE;
  BOOL m_bKeepStored = FALSE;  // the record's security is not one offered here
};
