// COptionsDlg: the options page, the third page of the main property sheet
// (template 135): who manages the adapter, automatic connection and the
// tray icon. Each choice is kept as shown, as last applied and as before
// the last apply: Apply writes the shown choices, the Cancel button then
// undoes that one apply. The main dialog tells it of the adapter's arrival
// and removal.
#pragma once

#include "platform/afx/controls/controls.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/dialogs/property_sheet.h"
#include "platform/win32/system/system_version.h"
#include "utility/shell/controls/my_static.h"
#include "utility/shell/app/tamsoview_resources.h"

inline constexpr UINT IDC_MANAGER_UTILITY = 1008;
inline constexpr UINT IDC_MANAGER_WINDOWS = 1009;
inline constexpr UINT IDC_TRAY_ICON = 1060;
inline constexpr UINT IDC_AUTO_CONNECT = 1074;
inline constexpr UINT IDC_DEVICE_PROPERTIES = 1075;
inline constexpr UINT IDC_OPTIONS_CANCEL = 1077;
inline constexpr UINT IDC_OPTIONS_APPLY = 1078;
inline constexpr UINT IDC_APPLIED_NOTE = 1184;

class COptionsDlg : public CPropertyPage {
 public:
  enum { IDD = IDD_OPTIONS_PAGE };
  COptionsDlg() : CPropertyPage(IDD) {}

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

  void OnAdapterArrived();
  void OnAdapterRemoved();

  bool AdapterPresent() const { return m_bAdapterPresent; }
  // The shown, applied and previous choices: auto-connect, tray icon, manager.
  struct Choices {
    int nAuto, nTray, nManager;
    bool operator==(const Choices&) const = default;
  };
  Choices Current() const { return {m_nAuto, m_nTray, m_nManager}; }
  Choices Applied() const { return {m_nAutoApplied, m_nTrayApplied, m_nManagerApplied}; }
  Choices Previous() const { return {m_nAutoPrev, m_nTrayPrev, m_nManagerPrev}; }

  void LoadSettings();
  void UpdateButtons();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTrayClicked();
  void OnAutoClicked();
  void OnManagerUtility();
  void OnManagerWindows();
  void OnApply();
  void OnCancelButton();
  void OnDeviceProperties();
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

 private:
  // The shown choices into the controls.
  void ShowChoices();
  void SendToMainDialog(UINT message, WPARAM wParam);
  void SetManagement(int manager);
  void Enable(UINT id, BOOL enable);

  int m_nAuto = 0, m_nAutoApplied = 0, m_nAutoPrev = 0;
  int m_nTray = 0, m_nTrayApplied = 0, m_nTrayPrev = 0;
  int m_nManager = 0, m_nManagerApplied = 0, m_nManagerPrev = 0;
  bool m_bAdapterPresent = false;
  bool m_bInitialised = false;
  OSVERSIONINFOA m_osVersion{};
  CFont m_boldFont, m_plainFont;
  CMyStatic m_headings[3];
  CMyStatic m_explanations[4];
  CButton m_managerUtility, m_managerWindows, m_autoConnect, m_trayIcon;
};
