// CNewConnectionDlg: the dialog (template 157) with which the user creates
// a connection profile from the profile list's New button. It ends with
// OK (1: store the profile) or Connect (3: store and join); the caller then
// reads the first page's values from its members and finds the advanced
// settings already in the record.
#pragma once

#include <string>

#include "utility/profiles/profile_key_dlg.h"
#include "utility/shell/controls/my_static.h"

inline constexpr UINT IDD_NEW_CONNECTION = 157;
inline constexpr INT_PTR kNewConnectionConnect = 3;
inline constexpr UINT IDC_NEW_CONNECTION_ADVANCED = 9;
inline constexpr UINT IDC_NEW_CONNECTION_NOTE = 1221;

class CNewConnectionDlg : public CProfileKeyDlg {
 public:
  // The advanced sheet writes its pages into *profile (the page passes a
  // zero-filled record).
  explicit CNewConnectionDlg(WirelessProfile* profile, CWnd* pParent = nullptr);

  std::string strSsid;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()

 private:
  void OnConnect();
  void Finish(int result);

  CMyStatic m_ssidNote, m_nameNote, m_note;
};
