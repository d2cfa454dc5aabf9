// CSettingEncDlg: the dialog (template 156) that shows and edits the
// security settings of one profile: in network mode (0) before a join whose
// network's security differs from the profile's, in profile mode (1) when
// the user edits a stored profile. After OK the caller reads the first
// page's values and what changed from its members.
#pragma once

#include <string>

#include "utility/profiles/profile_key_dlg.h"
#include "utility/shell/controls/my_static.h"

inline constexpr UINT IDD_SETTING_ENC = 156;
inline constexpr uint8_t kSettingEncNetworkMode = 0;
inline constexpr uint8_t kSettingEncProfileMode = 1;
inline constexpr UINT IDC_SETTING_ENC_ADVANCED = 1111;
inline constexpr UINT IDC_SETTING_ENC_MORE = 9;
inline constexpr UINT IDC_SETTING_ENC_NOTE = 1181;

class CSettingEncDlg : public CProfileKeyDlg {
 public:
  // The advanced sheet writes its pages into *profile.
  explicit CSettingEncDlg(WirelessProfile* profile, CWnd* pParent = nullptr);

  uint8_t nMode = kSettingEncNetworkMode;
  uint8_t bKeyChanged = 0;
  uint8_t bNameChanged = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()

 private:
  void OnNameChanged() { bNameChanged = 1; }
  void OnKeyChanged() { bKeyChanged = 1; }
  void OnMore() {}
  LRESULT OnAdvancedToggle(WPARAM, LPARAM);

  CMyStatic m_nameNote, m_note;
};
