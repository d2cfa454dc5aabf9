// The two question dialogs that confirm destructive actions on profiles:
// CDeleteDlg (template 221) before profiles are deleted, CDisconnectDlg
// (template 217) before a disconnect, which also lets the user switch the
// profile's automatic connection off. Their sentences come from the
// language module; the profile name is drawn in bold inside the sentence
// at a place chosen by the language index.
#pragma once

#include <string>

#include "platform/afx/controls/controls.h"
#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/drawing/gdi.h"

inline constexpr UINT IDD_DELETE_CONFIRM = 221;
inline constexpr UINT IDD_DISCONNECT_CONFIRM = 217;
inline constexpr UINT IDC_CONFIRM_ICON = 1185;
inline constexpr UINT IDC_DISCONNECT_AUTO = 1092;

class CDeleteDlg : public CDialog {
 public:
  CDeleteDlg(const std::string& name, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;

  CFont m_paintFont;
  uint8_t m_bSeveral = 0;  // set by the caller when two or more are deleted
  std::string m_strName;
  CFont m_buttonFont;

 protected:
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

class CDisconnectDlg : public CDialog {
 public:
  CDisconnectDlg(const std::string& name, uint8_t autoConnect, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  CFont m_paintFont;
  std::string m_strName;
  uint8_t m_bChanged = 0;      // the user clicked the check box
  uint8_t m_bAutoConnect = 0;  // the check box's state, in and out
  CButton m_autoConnect;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnAutoConnectClicked() { m_bChanged = 1; }
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};

// The number of leading characters of `text` whose extent in the device
// context's font stays below `width`.
int FittingCharacters(CDC* dc, const std::string& text, int width);
