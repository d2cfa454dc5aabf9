// The main dialog: initialisation, private messages, timers, the network
// list copy and the exit sequence; see utility_dlg.h.
#include "utility/shell/main_dialog/utility_dlg.h"

#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/app/command_switches.h"
#include "utility/shell/app/tamsoview_resources.h"
#include "utility/shell/app/utility_globals.h"

namespace {

constexpr int kOffScreen = -1000;
constexpr WPARAM kTrayStateNone = static_cast<WPARAM>(-1);
constexpr WPARAM kTrayStateProblem = 0;

}  // namespace

BEGIN_MESSAGE_MAP(CUtilityDlg, CDialog)
  ON_MESSAGE(WM_CONNECTION_NOTICE, OnConnectionNotice)
  ON_MESSAGE(WM_NETWORK_JOINED, OnNetworkJoined)
  ON_MESSAGE(WM_CHECK_CONNECTION, OnCheckConnection)
  ON_MESSAGE(WM_PROFILE_PAGE_CHANGED, OnProfilePageChanged)
  ON_MESSAGE(WM_SHOW_TRAY_ICON, OnShowTrayIcon)
  ON_MESSAGE(WM_ZERO_CONFIG_STATE, OnZeroConfigState)
  ON_MESSAGE(WM_REFRESH_STATUS_PAGE, OnRefreshStatusPage)
  ON_MESSAGE(WM_REFRESH_NETWORKS, OnRefreshNetworks)
  ON_MESSAGE(WM_TRAY_STATE, OnTrayState)
  ON_MESSAGE(WM_EXIT_UTILITY, OnExitUtility)
  ON_MESSAGE(WM_HIDE_MAIN, OnHideMain)
  ON_MESSAGE(WM_TRAY_NOTIFY, OnTrayNotify)
  ON_MESSAGE(WM_SHOW_BALLOON, OnShowBalloon)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_SHOWWINDOW()
  ON_WM_QUERYDRAGICON()
  ON_WM_TIMER()
  ON_COMMAND(ID_TRAY_EXIT, OnTrayExit)
  ON_COMMAND(ID_TRAY_SHOW_ALL, OnTrayShow)
  ON_COMMAND(ID_TRAY_OPEN, OnTrayShow)
  ON_COMMAND(ID_TRAY_DISCONNECT, OnTrayDisconnect)
  ON_COMMAND(ID_TRAY_RECONNECT, OnTrayReconnect)
  ON_COMMAND(ID_TRAY_RADIO, OnTrayRadio)
  ON_COMMAND_RANGE(ID_TRAY_NETWORK_FIRST, ID_TRAY_NETWORK_LAST, OnTrayNetwork)
END_MESSAGE_MAP()

CUtilityDlg::CUtilityDlg(CWnd* pParent) : CDialog(IDD_UTILITY_DIALOG, pParent), m_hIcon(AfxLoadIcon(IDR_MAINFRAME)) {
  // The profile page matches profiles against the status page's networks.
  m_profilesPage.ShareNetworksInRange(&m_statusPage.NetworksInRange());
}

CUtilityDlg::~CUtilityDlg() {
  StopStatusThread();
  StopRepairWorker();
  delete m_pBalloon;
  delete m_pPropSheet;
}

void CUtilityDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BANNER, m_banner);
}

BOOL CUtilityDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strJoinedProfile.clear();
  m_nPendingJoinNotice = -1;
  SetIcon(m_hIcon, TRUE);
  CString title;
  title.LoadString(IDS_MAIN_TITLE);
  SetWindowText(title);

  m_options = LoadUtilityOptions();
  if (m_options.showAll) g_bShowAll = true;
  if (PcmciaServiceDisabled()) g_bPcmciaDisabled = true;

  CreatePropertySheet();

  m_hTrayIcon = AfxLoadIcon(IDI_TRAY_NO_CONNECTION);
  FillTrayRecord("");
  if (m_options.showTrayIcon) ApplyTrayIcon(NIM_ADD);
  m_trayLocator.SetIcon(m_hWnd, 0);

  // The adapter search follows the system family: 4 the 9x family (and NT
  // 4), 5 the NT family; other versions have no search.
  std::memset(&m_osVersion, 0, sizeof m_osVersion);
  m_osVersion.dwOSVersionInfoSize = sizeof m_osVersion;
  GetVersionEx(&m_osVersion);
  if (m_osVersion.dwMajorVersion == 4) {
    m_b9x = true;
    FindAdapter9x();
  } else if (m_osVersion.dwMajorVersion == 5) {
    m_b9x = false;
    FindAdapterNT();
  }

  m_hTamsostat = LoadLibrary(kPresenceLibraryFile);
  RegisterForNetworkInterfaces();

  SetTimer(kConnectionCheckTimer, kConnectionCheckDelayMs);

  if (HasCommandSwitch(kSwitchTray)) {
    SetWindowPos(nullptr, kOffScreen, kOffScreen, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    PostMessage(WM_HIDE_MAIN, 0, 0);
  }
  if (HasCommandSwitch(kSwitchShowAll)) g_bShowAll = true;
  return TRUE;
}

// The sheet with its four pages as a child of this window, its tabs at the
// placeholder's corner.
void CUtilityDlg::CreatePropertySheet() {
  m_pPropSheet = new CMyPropSheet("", nullptr, 0);
  m_pPropSheet->AddPage(&m_statusPage);
  m_pPropSheet->AddPage(&m_profilesPage);
  m_pPropSheet->AddPage(&m_optionsPage);
  m_pPropSheet->AddPage(&m_helpPage);
  m_pPropSheet->Create(this, WS_CHILD | WS_VISIBLE, 0);
  m_pPropSheet->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  m_pPropSheet->ModifyStyle(0, WS_TABSTOP);
  RECT placeholder{0, 0, 0, 0};
  if (CWnd* frame = GetDlgItem(IDC_SHEET_PLACEHOLDER)) {
    frame->GetWindowRect(&placeholder);
    ScreenToClient(&placeholder);
  }
  m_pPropSheet->SetWindowPos(nullptr, placeholder.left - kSheetInset, placeholder.top - kSheetInset, 0, 0,
                             SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

// Network adapters arriving and going reach this window as WM_DEVICECHANGE
// until it is destroyed.
void CUtilityDlg::RegisterForNetworkInterfaces() {
  DEV_BROADCAST_DEVICEINTERFACE filter;
  std::memset(&filter, 0, sizeof filter);
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kNdisLanClassGuid;
  m_hDeviceNotify = RegisterDeviceNotification(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CUtilityDlg::OnDestroy() {
  if (m_hDeviceNotify != nullptr) {
    UnregisterDeviceNotification(m_hDeviceNotify);
    m_hDeviceNotify = nullptr;
  }
  CDialog::OnDestroy();
}

LRESULT CUtilityDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE) OnDeviceChange(wParam, lParam);
  else if (message == WM_POWERBROADCAST) OnPowerBroadcast(wParam, lParam);
  return CDialog::WindowProc(message, wParam, lParam);
}

int CUtilityDlg::GetNetworkList(NetworkEntry** out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  return m_statusPage.NetworksInRange().Copy(out);
}

void CUtilityDlg::TellPagesAdapterArrived() {
  m_statusPage.OnAdapterArrived();
  m_profilesPage.OnAdapterArrived();
  m_optionsPage.OnAdapterArrived();
}

void CUtilityDlg::TellPagesAdapterRemoved() {
  m_statusPage.OnAdapterRemoved();
  m_profilesPage.OnAdapterRemoved();
  m_optionsPage.OnAdapterRemoved();
}

void CUtilityDlg::ApplyTrayIcon(DWORD message) {
  const BOOL applied = Shell_NotifyIcon(message, &m_trayRecord);
  if (message == NIM_ADD && applied) m_bTrayIconAdded = true;
  if (message == NIM_DELETE) m_bTrayIconAdded = false;
}

LRESULT CUtilityDlg::OnNetworkJoined(WPARAM wParam, LPARAM lParam) {
  // The status thread sees the link of the user's join come up (1) while
  // that join's notice (0 or 2) waits: the user's notice stays, with its
  // profile name and its timer, so that the join is told as the user's and
  // its profile gets its last-connection time.
  const bool usersJoinPending = m_nPendingJoinNotice == 0 || m_nPendingJoinNotice == 2;
  if (wParam == 1 && usersJoinPending) return 0;
  // The sender's text lives only during the send: keep a copy.
  const char* name = reinterpret_cast<const char*>(lParam);
  m_strJoinedProfile = name != nullptr ? name : "";
  m_nPendingJoinNotice = static_cast<int>(wParam);
  m_nJoinNoticeWaits = 0;
  SetTimer(kJoinNoticeTimer, kJoinNoticeDelayMs);
  return 0;
}

LRESULT CUtilityDlg::OnCheckConnection(WPARAM, LPARAM) {
  SetTimer(kConnectionCheckTimer, kConnectionCheckDelayMs);
  return 0;
}

LRESULT CUtilityDlg::OnProfilePageChanged(WPARAM, LPARAM) {
  m_bBalloonsSuppressed = true;
  return 0;
}

LRESULT CUtilityDlg::OnShowTrayIcon(WPARAM wParam, LPARAM) {
  ApplyTrayIcon(wParam != 0 ? NIM_ADD : NIM_DELETE);
  return 0;
}

LRESULT CUtilityDlg::OnZeroConfigState(WPARAM wParam, LPARAM) {
  m_bZeroConfigActive = wParam != 0;
  const BOOL active = m_bZeroConfigActive ? TRUE : FALSE;
  m_statusPage.SetZeroConfigActive(active);
  m_profilesPage.SetZeroConfigActive(active);
  return 0;
}

LRESULT CUtilityDlg::OnRefreshStatusPage(WPARAM, LPARAM) {
  m_statusPage.LoadConnectionTips(0);  // section "000"
  m_statusPage.ShowTipPage();
  return 0;
}

LRESULT CUtilityDlg::OnRefreshNetworks(WPARAM, LPARAM) {
  m_statusPage.OnRefresh();
  return 0;
}

LRESULT CUtilityDlg::OnTrayState(WPARAM wParam, LPARAM) {
  const UINT icon = wParam == kTrayStateNone      ? IDI_TRAY_NO_CONNECTION
                    : wParam == kTrayStateProblem ? IDI_TRAY_PROBLEM
                                                  : IDI_TRAY_WORKING;
  m_hTrayIcon = AfxLoadIcon(icon);
  // The tip is brought up to date with the icon: a notification area that
  // reports no mouse moves over the icon would otherwise show the tip of
  // the start for ever. Without the tray icon the record is kept up to
  // date and nothing shows.
  UpdateTrayTip();
  return 0;
}

LRESULT CUtilityDlg::OnExitUtility(WPARAM, LPARAM) {
  ExitProgram(false, IDOK);
  return 0;
}

LRESULT CUtilityDlg::OnHideMain(WPARAM, LPARAM) {
  ShowWindow(SW_HIDE);
  CenterWindow(GetDesktopWindow());
  return 0;
}

void CUtilityDlg::OnClose() { ShowWindow(SW_HIDE); }

void CUtilityDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
  if (bShow && m_pPropSheet != nullptr && m_pPropSheet->GetActiveIndex() == 0) m_statusPage.StartConnectionStatus();
  CDialog::OnShowWindow(bShow, nStatus);
}

HCURSOR CUtilityDlg::OnQueryDragIcon() { return m_hIcon; }

void CUtilityDlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case kConnectionCheckTimer:
      KillTimer(nIDEvent);
      if (!g_bSuspended) CheckConnection();
      break;
    case kJoinNoticeTimer:
      KillTimer(nIDEvent);
      // How the join went is told once the port's authentication has
      // ended: a link that is up but not yet authorised is neither a
      // connection nor a failure.
      if (m_nPendingJoinNotice != -1 && m_nJoinNoticeWaits < kJoinNoticeMostWaits && JoinStillAuthenticating()) {
        ++m_nJoinNoticeWaits;
        SetTimer(kJoinNoticeTimer, kJoinNoticeWaitMs);
        break;
      }
      ProcessJoinNotice();
      break;
    case kResumeTimer:
      KillTimer(nIDEvent);
      RejoinAfterResume();
      break;
    case kRemovalRecheckTimer:
      KillTimer(nIDEvent);
      if (!g_bAdapterAsleep && CheckAdapterRemoved()) {
        m_bAdapterOpened = false;
        m_bUserDisconnected = true;
        TellPagesAdapterRemoved();
      }
      break;
    default:
      break;
  }
}

void CUtilityDlg::OnTrayExit() { ExitProgram(true, IDOK); }

void CUtilityDlg::ExitProgram(bool fullExit, int result) {
  if (m_bExiting) return;
  m_bExiting = true;
  for (UINT_PTR timer : {kConnectionCheckTimer, kJoinNoticeTimer, kResumeTimer, kRemovalRecheckTimer}) KillTimer(timer);
  StopStatusThread();
  StopRepairWorker();
  ApplyTrayIcon(NIM_DELETE);
  if (m_hTrayIcon != nullptr) {
    DestroyIcon(m_hTrayIcon);
    m_hTrayIcon = nullptr;
  }
  if (fullExit) {
    CallClientApi<CloseAPIFn>(client_api::kCloseAPI, 0, &g_hClientApi);
    if (m_hTamsostat != nullptr) {
      FreeLibrary(m_hTamsostat);
      m_hTamsostat = nullptr;
    }
  }
  EndDialog(result);
}
