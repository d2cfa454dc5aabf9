// CAdvancedDlg: the diagnostics dialog (template 197): the program's and
// the adapter library's versions, the adapter's packet counters and
// addresses, and the network tools (release and renew through the Help
// page, the connection test, the router's page, telnet, the system's
// device or system control panel, the network diagnostics, the system
// configuration and IP configuration tools) and the "showall" check box.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/afx/controls/controls.h"
#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/windows/runtime_class.h"
#include "platform/win32/iphelper/ip_leases.h"
#include "platform/win32/system/system_version.h"
#include "utility/shell/controls/my_static.h"
#include "utility/support/diagnostics/adapter_net_info.h"
#include "utility/support/diagnostics/connection_test_dlg.h"
#include "utility/support/program_version.h"
#include "utility/support/diagnostics/support_resources.h"

inline constexpr UINT_PTR kDiagnosticsTimer = 0x123131;
inline constexpr UINT kDiagnosticsPeriodMs = 3000;


class CAdvancedDlg : public CDialog {
  DECLARE_DYNAMIC(CAdvancedDlg)

 public:
  enum { IDD = IDD_DIAGNOSTICS };
  CAdvancedDlg();
  ~CAdvancedDlg() override;

  BOOL OnInitDialog() override;

  // Shows the address record in the address fields while the dialog has a
  // window and the adapter counts as connected, and sets release, renew
  // and the assignment state from the release-confirmed flag.
  void ShowAddresses();
  // Release and renewal of the adapter's address lease through IP Helper,
  // and the repair: a release, a look at the address, a renewal and the
  // system's network clean-up commands.
  void ReleaseAddress();
  void RenewAddress();
  void RepairConnection();
  // Runs a command line hidden and waits for it; one that cannot be
  // started is skipped.
  static void RunHidden(const char* commandLine);
  // ShowAddresses on the GUI thread, while the dialog is visible.
  void ShowAddressesIfVisible();
  bool ReleaseConfirmed() const { return m_bReleaseConfirmed != 0; }
  // Where WM_RUN_IP_TOOL goes (the Help page).
  void SetToolWindow(CWnd* window) { m_pToolWindow = window; }

  bool Connected() const { return m_bConnected != 0; }
  bool RepairEnabled() const { return m_bRepairEnabled != 0; }
  int InterfaceIndex() const { return m_nInterfaceIndex.load(); }
  CConnectTestDlg& ConnectionTest() { return m_connectTest; }
  // True while an address worker runs.
  bool ReadingAddresses() const { return m_bWorkerBusy.load(); }

 protected:
  void OnClose();
  void OnTimer(UINT_PTR nIDEvent);
  void OnPaint();
  void OnConnectionTest();
  void OnTelnet();
  void OnRelease();
  void OnRenew();
  void OnRepair();
  void OnNetworkDiagnostics();
  void OnControlPanel();
  void OnSystemConfiguration();
  void OnIpConfiguration();
  void OnWindows2000Tools();
  void OnRouterPage();
  void OnShowAll();
  LRESULT OnAddressesRead(WPARAM wParam, LPARAM lParam);
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()

 private:
  void SetTexts();
  void LayOutForLanguage();
  void ShowVersions();
  void RefreshCounters();
  void EnableToolsForSystem();
  // Starts the address worker unless one still runs.
  void StartAddressWorker();
  void SendIpTool(WPARAM tool);
  // The lease call on the adapter's entry of the interface list.
  void ChangeLease(DWORD (*call)(IP_ADAPTER_INDEX_MAP*));

  BYTE m_bReleaseConfirmed = 0;
  BYTE m_bRepairEnabled = 0;
  OSVERSIONINFOA m_osVersion{};
  CConnectTestDlg m_connectTest;
  CMyStatic m_headings[5];
  CButton m_showAll;
  CWnd* m_pToolWindow = nullptr;
  BYTE m_bConnected = 0;
  CFont m_headingFont;
  CFont m_buttonFont;
  std::atomic<int> m_nInterfaceIndex{-1};
  AdapterAddressInfo m_addressInfo{};
  // One address worker at a time; it reads into its own record and the GUI
  // thread takes the result over.
  std::atomic<bool> m_bWorkerBusy{false};
  std::thread m_addressWorker;
  std::mutex m_readLock;
  AdapterAddressInfo m_readInfo{};
  bool m_bReadFound = false;
};
