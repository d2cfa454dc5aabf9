// CAdvPropPage: the security page of the advanced sheet (template 207):
// network authentication, data encryption, WEP key index, the ad hoc
// check box and, for the new connection dialog, the ad hoc channel. Its
// entries carry the codes of adapterlib/client/security_codes.h, so what
// it writes is what the library joins.
#pragma once

#include "adapterlib/client/client_api.h"
#include "platform/afx/list_controls.h"
#include "platform/afx/controls.h"
#include "platform/afx/property_sheet.h"

inline constexpr UINT IDD_ADVANCED_SECURITY = 207;
inline constexpr UINT IDC_ADV_AUTH = 1134;
inline constexpr UINT IDC_ADV_ENCRYPTION = 1135;
inline constexpr UINT IDC_ADV_KEY_INDEX = 1137;
inline constexpr UINT IDC_ADV_AUTO_KEY = 1092;
inline constexpr UINT IDC_ADV_ADHOC = 1138;
inline constexpr UINT IDC_ADV_EXTENDED = 1139;
inline constexpr UINT IDC_ADV_CHANNEL_LABEL = 1247;
inline constexpr UINT IDC_ADV_CHANNEL = 1248;

class CAdvancedPropSheet;

class CAdvPropPage : public CPropertyPage {
  DECLARE_DYNAMIC(CAdvPropPage)

 public:
  explicit CAdvPropPage(BOOL channelChoice);

  void LoadFromProfile();
  void SaveToProfile();
  void SetKeyIndexAllowed(BOOL allowed);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;
  void OnOK() override {}
  void OnCancel() override {}
  DECLARE_MESSAGE_MAP()

 private:
  void OnAuthModeChanged();
  void OnEncryptionChanged();
  void OnAdhocClicked();
  void OnExtendedAuthClicked();
  void FillAuthList(bool adhoc, bool extended);
  void RefreshAuthList();
  void FillEncryptionList();
  void RefreshEncryption();
  void NotifyKeyKind();
  void UpdateKeyIndex();
  void UpdateAutoKeyCheck();
  int SelectedAuthCode();
  WirelessProfile* Profile() const;

  CComboBox m_Encryption, m_Auth, m_Channel;
  CListBox m_KeyIndex;
  CButton m_AutoKey, m_Adhoc, m_Extended;
  CAdvancedPropSheet* m_pSheet = nullptr;
  BYTE m_bChannelChoice;
  BYTE m_bKeyIndexAllowed = 0;
  BYTE m_bLegacyOs = 0;
};
