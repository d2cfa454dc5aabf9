// CUtilityDlg: Tamsoview's main window, a modal dialog (template 102) that
// runs for the whole run of the program. It keeps the options, owns the
// tray icon record, receives the program's private messages, runs the
// one-shot timers of the connection check, and ends the program through the
// tray menu's exit command (full exit) or a second start with "-C" (short
// exit). Closing the window only hides it.
#pragma once

#include <string>

#include "adapterlib/client_api.h"
#include "platform/afx/controls.h"
#include "platform/afx/dialog.h"
#include "platform/afx/shell_notify_icon.h"
#include "utility/shell/utility_options.h"

// Timers of the main dialog; each is one-shot (its handler kills it).
inline constexpr UINT_PTR kConnectionCheckTimer = 0x123126;
inline constexpr UINT kConnectionCheckDelayMs = 2000;
inline constexpr UINT kConnectionNoticeCheckDelayMs = 1000;
inline constexpr UINT_PTR kJoinNoticeTimer = 0x123130;
inline constexpr UINT kJoinNoticeDelayMs = 5000;
inline constexpr UINT_PTR kResumeTimer = 0x123131;
inline constexpr UINT_PTR kRemovalRecheckTimer = 0x123132;

// Tray menu commands the main dialog handles itself.
inline constexpr UINT ID_TRAY_EXIT = 10009;

inline constexpr char kPresenceLibraryFile[] = "Tamsostat.dll";

class CUtilityDlg : public CDialog {
 public:
  explicit CUtilityDlg(CWnd* pParent = nullptr);
  ~CUtilityDlg() override;

  BOOL OnInitDialog() override;

  // State the other parts of the program (and tests) read.
  const UtilityOptions& Options() const { return m_options; }
  const NOTIFYICONDATAA& TrayRecord() const { return m_trayRecord; }
  bool TrayIconAdded() const { return m_bTrayIconAdded; }
  HMODULE PresenceModule() const { return m_hTamsostat; }
  const std::string& JoinedProfileName() const { return m_strJoinedProfile; }
  int PendingJoinNotice() const { return m_nPendingJoinNotice; }
  bool BalloonsSuppressed() const { return m_bBalloonsSuppressed; }
  bool ZeroConfigActive() const { return m_bZeroConfigActive; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;

  LRESULT OnConnectionNotice(WPARAM wParam, LPARAM lParam);
  LRESULT OnNetworkJoined(WPARAM wParam, LPARAM lParam);
  LRESULT OnCheckConnection(WPARAM wParam, LPARAM lParam);
  LRESULT OnProfilePageChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowTrayIcon(WPARAM wParam, LPARAM lParam);
  LRESULT OnZeroConfigState(WPARAM wParam, LPARAM lParam);
  LRESULT OnTrayState(WPARAM wParam, LPARAM lParam);
  LRESULT OnExitUtility(WPARAM wParam, LPARAM lParam);
  LRESULT OnHideMain(WPARAM wParam, LPARAM lParam);
  void OnClose();
  HCURSOR OnQueryDragIcon();
  void OnTimer(UINT_PTR nIDEvent);
  void OnTrayExit();

  // The connection check of the one-shot timer (filled in by the automatic
  // connection); skipped while suspended.
  virtual void CheckConnection() {}
  // The pending join notice of WM_NETWORK_JOINED, 5 s later.
  virtual void ProcessJoinNotice() {}

  DECLARE_MESSAGE_MAP()

 private:
  // The exit sequence; the short exit leaves the client API and the
  // presence library as they are.
  void ExitProgram(bool fullExit, int result);
  void ApplyTrayIcon(DWORD message);

  HICON m_hIcon;
  UtilityOptions m_options;
  NOTIFYICONDATAA m_trayRecord{};
  HICON m_hTrayIcon = nullptr;
  bool m_bTrayIconAdded = false;
  bool m_bExiting = false;
  std::string m_strJoinedProfile;
  int m_nPendingJoinNotice = -1;
  bool m_bBalloonsSuppressed = false;
  bool m_bZeroConfigActive = false;
  int m_nLastConnectionNotice = -1;
  HMODULE m_hTamsostat = nullptr;
  CStatic m_banner;
};
