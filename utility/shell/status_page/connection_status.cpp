// The status page's upper half and its life: the current connection's
// display, the diagram, the connection clock, the reachability check (the
// page's part on the UI thread, the address look-up and the pings on a
// worker whose findings come back as WM_STATUS_PROBED), the adapter's
// arrival and removal, the Zero Configuration state and the page's timers;
// see your_connection_dlg.h.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/win32/system/debug_output.h"
#include "platform/win32/objects/kernel_objects.h"
#include "platform/win32/processes/shell_execute.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/status_page/your_connection_dlg.h"

namespace {

// Keeps the page's picture of the current connection in step with the adapter library. Timers and
// adapter events lead to UpdateCurrentBSSStatus, which copies the library's answer into the page's
// fields, and then to StartConnectionStatus, which hands a snapshot of those fields to a worker
// thread. The worker leaves its probe under m_probeLock and posts WM_STATUS_PROBED, and
// ApplyReachability turns the probe into diagram, tips and tray state on the page's thread. The
// fields must be refreshed before a check starts, because the check judges the connection by them.
constexpr UINT IDC_STATUS_LINE = 1056;
constexpr UINT IDC_CLOCK = 1047;
constexpr UINT IDC_HINT = 1049;
constexpr UINT IDC_NETWORKS_FOUND = 1050;
constexpr UINT IDC_WORKING = 1239;
constexpr UINT IDC_ZERO_CONFIG_TEXT = 1243;
constexpr UINT IDC_ZERO_CONFIG_PICTURE = 1244;
constexpr UINT IDC_TIPS_HEADING = 1105;

constexpr UINT IDS_CONNECTED_FOR = 2014;
constexpr UINT IDS_NOT_CONNECTED = 2199;
constexpr UINT IDS_SECURITY_NONE = 2200;
constexpr UINT IDS_SECURITY_OTHER = 2201;
constexpr UINT IDS_SECURITY_WEP = 2202;
constexpr UINT IDS_DAYS = 2226;
constexpr UINT IDS_DAY = 2308;

constexpr WPARAM kTrayNone = static_cast<WPARAM>(-1);

// Signal level 1 to 5 for the magnitude of the connection's signal.
int SignalLevelOf(int rssi) {
  // Only the magnitude counts, and a smaller one is a stronger signal: -70 gives 70, which misses
  // 71 but reaches 67, so the level is 3. A reading of 0 gives level 5.
  const int v = std::abs(rssi);
  if (v >= 81) return 1;
  if (v >= 71) return 2;
  if (v >= 67) return 3;
  if (v >= 57) return 4;
  return 5;
}

// Indexed by level minus one, so it needs exactly one picture for each level that SignalLevelOf
// can return.
constexpr UINT kSignalPictures[] = {IDB_STATUS_SIGNAL_1, IDB_STATUS_SIGNAL_2, IDB_STATUS_SIGNAL_3,
                                    IDB_STATUS_SIGNAL_4, IDB_STATUS_SIGNAL_5};

std::string Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text.str();
}

// The worker's thread at a lower priority (nice value), as far as allowed.
void LowerThreadPriority(int niceness) {
  // On Linux the nice value belongs to the single thread named by gettid, so the page's thread
  // keeps its own priority. The result is ignored: if the call fails, the check runs at the
  // priority it has.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
}

constexpr int kLowestPriority = 19;
constexpr int kBelowNormalPriority = 5;

}  // namespace

// Splits the count into whole days and a clock within the day: 90061 seconds is 1 day and 3661
// seconds, shown as "1", the day word and 01:01:01. Below 86400 seconds the day part is left out.
// The singular word needs exactly one day and a tick that is not the first.
std::string ConnectionClockText(int seconds, bool firstTick) {
  const int days = seconds / 86400;
  char clock[32];
  std::snprintf(clock, sizeof clock, " %02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
  std::string text = Text(IDS_CONNECTED_FOR);
  if (days >= 1) {
    text += " " + std::to_string(days) + " " + Text(days == 1 && !firstTick ? IDS_DAY : IDS_DAYS);
  }
  return text + clock;
}

// A control that the dialog does not have is skipped, here and in the two helpers below, so
// callers need not test for it.
void CYourConnectionDlg::ShowItem(UINT id, int nShow) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->ShowWindow(nShow);
}

void CYourConnectionDlg::EnableItem(UINT id, BOOL enable) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->EnableWindow(enable);
}

void CYourConnectionDlg::SetItemText(UINT id, const std::string& text) {
  if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->SetWindowText(text.c_str());
}

void CYourConnectionDlg::SetPicture(CStatic& picture, UINT bitmapId) {
  if (picture.m_hWnd != nullptr) picture.SetBitmap(afx::FindBitmap(bitmapId));
}

// SendMessage returns only after the main window has handled the message. JoinProfile relies on
// this when it passes a pointer into a profile that is freed soon afterwards.
void CYourConnectionDlg::SendToMain(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr) m_pMainWnd->SendMessage(message, wParam, lParam);
}

// TRUE needs both a non-negative result and an entry. On the early returns *entry is left
// untouched, so callers set it to nullptr first, and they hand it to the library's free call
// whatever the answer was.
int CYourConnectionDlg::GetConnectionInfo(NetworkEntry** entry) {
  if (g_hAdapterLibrary == nullptr) return FALSE;
  auto fn = win32::ProcAddress<GetCurrentConnectionInfoFn>(g_hAdapterLibrary, client_api::kGetCurrentConnectionInfo);
  if (fn == nullptr) return FALSE;
  const int result = fn(g_hClientApi, entry);
  return result >= 0 && *entry != nullptr ? TRUE : FALSE;
}

BOOL CYourConnectionDlg::UpdateCurrentBSSStatus() {
  if (m_hWnd == nullptr) return TRUE;
  // The page's connected state is the library's last answer: a link lost
  // or joined since is followed by the next refresh.
  auto clearConnection = [this] {
    // A level of -1 stands for no signal and must not be used as a picture index. With
    // m_bConnected already 0, stopping the clock also blanks its text.
    m_bConnected = 0;
    m_nSignalLevel = -1;
    m_bSecured = 0;
    m_bAdhoc = 0;
    m_strSsid.clear();
    m_strSecurity.clear();
    m_strBssid.clear();
    m_strConnectionKind.clear();
    StartConnectionClock(FALSE);
  };
  // The missing adapter is tested before Zero Configuration, so removal clears the page in that
  // mode too.
  if (!m_bAdapterPresent) {
    clearConnection();
    EnableItem(IDC_CONNECT, FALSE);
    EnableItem(IDC_DISCONNECT, FALSE);
    m_signal.ShowWindow(SW_HIDE);
    m_lock.ShowWindow(SW_HIDE);
    SetPicture(m_antenna, IDB_ANTENNA_IDLE);
    HideTips();
    ShowItem(IDC_WORKING, SW_HIDE);
    ShowConnectionDiagram(FALSE, FALSE);
    OutputDebugString("CYourConnectionDlg::UpdateCurrentBSSStatus() <2> :: 0 & 0\n");
    ShowItem(IDC_STATUS_LINE, SW_HIDE);
    SendToMain(WM_TRAY_STATE, kTrayNone, 0);
  } else if (m_bZeroConfig) {
    // Under Zero Configuration the library is not asked: the connection fields keep their last
    // values and only the status line is hidden.
    ShowItem(IDC_STATUS_LINE, SW_HIDE);
    return TRUE;
  } else {
    NetworkEntry* connection = nullptr;
    ShowItem(IDC_STATUS_LINE, SW_SHOW);
    if (GetConnectionInfo(&connection)) {
      m_bConnected = 1;
      EnableItem(IDC_DISCONNECT, TRUE);
      // The length is capped one short of the field, so a name that fills it without a terminating
      // NUL is not read past its end.
      m_strSsid.assign(connection->szSsid, strnlen(connection->szSsid, sizeof connection->szSsid - 1));
      m_strBssid.assign(connection->szBssid, strnlen(connection->szBssid, sizeof connection->szBssid - 1));
      SetItemText(IDC_STATUS_LINE, m_strSsid);
      SetPicture(m_antenna, IDB_ANTENNA_RADIATING);
      if (connection->nEncryption != 0) {
        m_bSecured = 1;
        m_lock.ShowWindow(SW_SHOW);
        // This text is more than display: ApplyReachability compares it with the same string
        // resource to tell whether the connection uses WEP.
        m_strSecurity = Text(connection->nEncryption == 1 ? IDS_SECURITY_WEP : IDS_SECURITY_OTHER);
      } else {
        m_bSecured = 0;
        m_lock.ShowWindow(SW_HIDE);
        m_strSecurity = Text(IDS_SECURITY_NONE);
      }
      m_nSignalLevel = SignalLevelOf(connection->nRssi);
      // Levels run from 1 to 5 and the table from 0 to 4: a reading of -60 is level 4 and takes
      // entry 3.
      SetPicture(m_signal, kSignalPictures[m_nSignalLevel - 1]);
      m_signal.ShowWindow(SW_SHOW);
      // This flag makes the next check skip its pings and show the two-station diagram.
      m_bAdhoc = connection->nNetworkType == 1 ? 1 : 0;
    } else {
      clearConnection();
      EnableItem(IDC_DISCONNECT, FALSE);
      m_signal.ShowWindow(SW_HIDE);
      m_lock.ShowWindow(SW_HIDE);
      SetItemText(IDC_STATUS_LINE, Text(IDS_NOT_CONNECTED));
      SetPicture(m_antenna, IDB_ANTENNA_IDLE);
      ShowItem(IDC_WORKING, SW_HIDE);
      ShowConnectionDiagram(FALSE, FALSE);
      OutputDebugString("CYourConnectionDlg::UpdateCurrentBSSStatus() <1> :: 0 & 0\n");
      SendToMain(WM_TRAY_STATE, kTrayNone, 0);
      // Sent after the fields are cleared, so a main window that looks back at the page finds it
      // disconnected.
      SendToMain(WM_CHECK_CONNECTION, 0, 0);
    }
    // The fields above hold copies, so the entry can be released here for both answers.
    CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, connection);
  }
  // Only these three strips are marked for erasing and repainting, not the whole page.
  for (const RECT& caption : {RECT{36, 118, 130, 132}, RECT{140, 118, 190, 132}, RECT{216, 118, 555, 132}})
    InvalidateRect(&caption, TRUE);
  return TRUE;
}

// The busy flag turns back a nested call that arrives while the pictures are being changed. The
// second link is drawn as up only when the first is too, so (FALSE, TRUE) shows both down.
void CYourConnectionDlg::ShowConnectionDiagram(BOOL bRouter, BOOL bInternet) {
  if (m_bDiagramBusy || m_hWnd == nullptr) return;
  m_bDiagramBusy = 1;
  // ShowAdhocDiagram puts another picture here and hides two controls, so picture and visibility
  // are both restored on each call.
  SetPicture(m_router, IDB_DIAGRAM_ACCESS_POINT);
  for (CStatic* picture : {&m_linkToRouter, &m_router, &m_linkToInternet, &m_internet}) picture->ShowWindow(SW_SHOW);
  SetPicture(m_linkToRouter, bRouter ? IDB_LINK_UP : IDB_LINK_DOWN);
  SetPicture(m_linkToInternet, bRouter && bInternet ? IDB_LINK_UP : IDB_LINK_DOWN);
  m_bDiagramBusy = 0;
}

void CYourConnectionDlg::ShowAdhocDiagram() {
  SetPicture(m_linkToRouter, IDB_LINK_UP);
  SetPicture(m_router, IDB_DIAGRAM_DESKTOP);
  m_linkToInternet.ShowWindow(SW_HIDE);
  m_internet.ShowWindow(SW_HIDE);
}

void CYourConnectionDlg::ShowDiagramControls(int nShow) {
  for (UINT id : {1242u, 1128u, 1129u, 1130u, IDC_CLOCK, IDC_HINT, IDC_NETWORKS_FOUND, IDC_TIPS_HEADING})
    ShowItem(id, nShow);
  // For an ad hoc connection these two stay hidden even when the rest is shown.
  for (UINT id : {1131u, 1132u}) ShowItem(id, m_bAdhoc ? SW_HIDE : nShow);
  // Signal and lock are only hidden here. Showing them again is left to UpdateCurrentBSSStatus,
  // which knows whether there is a connection and whether it is encrypted.
  if (nShow == SW_HIDE) {
    m_signal.ShowWindow(SW_HIDE);
    m_lock.ShowWindow(SW_HIDE);
  }
}

// The check's state and its worker belong to the page's thread: two threads
// starting checks at once would both replace the one worker.
bool CYourConnectionDlg::PostedToPage(UINT message, WPARAM wParam) {
  // True tells the caller to return at once, because the request now travels as a message or,
  // without a window, is dropped. Posting instead of sending keeps the calling thread from waiting
  // for the page.
  if (afx::IsGuiThread()) return false;
  const HWND page = m_hWnd;
  if (page != nullptr) ::PostMessage(page, message, wParam, 0);
  return true;
}

void CYourConnectionDlg::StartConnectionStatus() {
  if (PostedToPage(WM_START_STATUS_CHECK, 0)) return;
  // A request made during a check is dropped, not queued. The flag stays set until the result has
  // been applied, not merely until the worker ends.
  if (m_hWnd == nullptr || m_bCheckingStatus.load()) return;
  if (!m_bAdapterPresent) return;
  const bool visible = IsWindowVisible() != FALSE;
  if (m_bZeroConfig) {
    if (visible) {
      ShowDiagramControls(SW_HIDE);
      ShowItem(IDC_ZERO_CONFIG_TEXT, SW_SHOW);
      ShowItem(IDC_ZERO_CONFIG_PICTURE, SW_SHOW);
      HideTips();
      ShowItem(IDC_WORKING, SW_HIDE);
    }
    SendToMain(WM_TRAY_STATE, kTrayNone, 0);
    return;
  }
  if (visible) {
    ShowDiagramControls(SW_SHOWNORMAL);
    ShowItem(IDC_ZERO_CONFIG_TEXT, SW_HIDE);
    ShowItem(IDC_ZERO_CONFIG_PICTURE, SW_HIDE);
  }
  // The worker gets copies, so its probe describes the connection as it was at the start even if
  // the page's fields change meanwhile.
  const bool connected = m_bConnected != 0, adhoc = m_bAdhoc != 0;
  if (connected && !adhoc && m_bFirstStatus) {
    // The first check of a connection: a problem until the pings tell.
    m_bFirstStatus = 0;
    SendToMain(WM_TRAY_STATE, 0, 0);
    ShowConnectionDiagram(FALSE, FALSE);
    OutputDebugString("CYourConnectionDlg::ConnectionStatus() <1> :: 0 & 0\n");
    HideTips();
    ShowItem(IDC_WORKING, SW_HIDE);
    m_internet.ShowWindow(SW_SHOW);
    m_linkToInternet.ShowWindow(SW_SHOW);
  }
  // Set before JoinStatusWorker, which dispatches messages while it waits: a timer or posted
  // request handled there would otherwise start a second check from inside this one.
  m_bCheckingStatus = true;
  // Assigning to a std::thread that is still joinable terminates the program, so the previous
  // worker must be joined first.
  JoinStatusWorker();
  const HWND page = m_hWnd;
  // The priority applies to one check: Disconnect raises it for the next, and each start puts it
  // back to the lowest.
  const int niceness = m_nStatusPriority;
  m_nStatusPriority = kLowestPriority;
  // Set before the thread exists, so that JoinStatusWorker cannot take a worker that has not yet
  // begun for a finished one.
  m_bStatusWorkerRunning = true;
  m_statusWorker = std::thread([this, page, connected, adhoc, niceness] {
    LowerThreadPriority(niceness);
    auto probe = std::make_unique<ReachabilityProbe>();
    probe->connected = connected;
    probe->adhoc = adhoc;
    CAdapterNetInfo info;
    info.GetAddressInfo(&probe->addressInfo);
    Sleep(1000);
    if (connected && !adhoc) {
      probe->router = info.PingGateway() != FALSE;
      // The Internet is tried only when the gateway answered.
      if (probe->router) probe->internet = info.PingInternet() != FALSE;
    }
    // The addresses are read again after the pause and the pings, so the page receives the later
    // state. Clearing first keeps old values from surviving in fields the second read does not
    // fill.
    std::memset(&probe->addressInfo, 0, sizeof probe->addressInfo);
    CAdapterNetInfo again;
    again.GetAddressInfo(&probe->addressInfo);
    {
      // The probe is stored before the message is posted, so the handler finds it.
      std::lock_guard<std::mutex> hold(m_probeLock);
      m_pFinishedProbe = std::move(probe);
    }
    // Without a delivered message OnStatusProbed never runs, so the flag has to be cleared here or
    // WaitForConnectionStatus would not finish.
    if (!::PostMessage(page, WM_STATUS_PROBED, 0, 0)) m_bCheckingStatus = false;  // the page is gone
    m_bStatusWorkerRunning = false;
  });
}

LRESULT CYourConnectionDlg::OnStatusProbed(WPARAM, LPARAM) {
  std::unique_ptr<ReachabilityProbe> probe;
  {
    std::lock_guard<std::mutex> hold(m_probeLock);
    // Moved out under the lock and applied after it is released, so the worker's lock is not held
    // during window calls.
    probe = std::move(m_pFinishedProbe);
  }
  if (probe) ApplyReachability(*probe);
  // Cleared last, so a check requested while the result is being applied is turned back.
  m_bCheckingStatus = false;
  return 0;
}

// A hidden page still takes over the addresses, the tip suppression and the tray state; only
// diagram and tips wait for a visible page.
void CYourConnectionDlg::ApplyReachability(const ReachabilityProbe& probe) {
  const bool visible = IsWindowVisible() != FALSE;
  if (visible) {
    if (probe.connected && !probe.adhoc) {
      ShowConnectionDiagram(probe.router, probe.internet);
      OutputDebugString("CYourConnectionDlg::ConnectionStatus() <2>\n");
    } else if (probe.connected) {
      ShowAdhocDiagram();
    } else {
      ShowConnectionDiagram(FALSE, FALSE);
      OutputDebugString("CYourConnectionDlg::ConnectionStatus() <3>\n");
    }
  }
  m_AddressInfo = probe.addressInfo;
  const ReachabilityVerdict verdict = JudgeReachability(probe, m_bSuppressTips != 0, m_strSecurity == Text(IDS_SECURITY_WEP));
  if (verdict.clearSuppress) m_bSuppressTips = 0;
  if (verdict.touchesPage && visible) {
    ShowItem(IDC_WORKING, verdict.showWorking ? SW_SHOW : SW_HIDE);
    // Section 0 is a real section, so only a negative number means no tips. Showing starts at page
    // 1 because value 0 of a section is its title.
    if (verdict.tipSection >= 0) {
      LoadConnectionTips(verdict.tipSection);
      m_nTipPage = 1;
      ShowTipPage();
    } else {
      HideTips();
    }
  }
  SendToMain(WM_TRAY_STATE, static_cast<WPARAM>(verdict.trayState), 0);
}

void CYourConnectionDlg::WaitForConnectionStatus() {
  // The flag is cleared by a message handler on this thread, so a plain blocking wait would never
  // end.
  afx::PumpUntil([this] { return !m_bCheckingStatus.load(); }, -1);
  JoinStatusWorker();
}

void CYourConnectionDlg::JoinStatusWorker() {
  if (!m_statusWorker.joinable()) return;
  // The worker waits on the one clock: keep this thread idle on it meanwhile.
  afx::PumpUntil([this] { return !m_bStatusWorkerRunning.load(); }, -1);
  m_statusWorker.join();
}

// With major version 4 the argument is ignored: tips are suppressed and no check starts. Otherwise
// the flag is stored even if a check is already running, and that check's result then uses it.
void CYourConnectionDlg::RecheckConnection(BOOL bSuppressTips) {
  if (PostedToPage(WM_RECHECK_CONNECTION, bSuppressTips != FALSE ? 1 : 0)) return;
  if (m_OsVersion.dwMajorVersion == 4) {
    m_bSuppressTips = 1;
    return;
  }
  m_bSuppressTips = bSuppressTips != FALSE ? 1 : 0;
  StartConnectionStatus();
}

LRESULT CYourConnectionDlg::OnStartStatusCheck(WPARAM, LPARAM) {
  StartConnectionStatus();
  return 0;
}

LRESULT CYourConnectionDlg::OnRecheckConnection(WPARAM wParam, LPARAM) {
  RecheckConnection(wParam != 0 ? TRUE : FALSE);
  return 0;
}

// Holds the calling thread for two seconds before touching the page. The fields are refreshed
// before the check so that it starts from the new state, and the priority is set just before the
// start that consumes it.
void CYourConnectionDlg::Disconnect() {
  Sleep(2000);
  StartConnectionClock(FALSE);
  ShowItem(IDC_WORKING, SW_HIDE);
  HideTips();
  ShowConnectionDiagram(FALSE, FALSE);
  OutputDebugString("CYourConnectionDlg::Disconnect() :: 0 & 0\n");
  SendToMain(WM_TRAY_STATE, kTrayNone, 0);
  RequestScan();
  UpdateCurrentBSSStatus();
  m_nStatusPriority = kBelowNormalPriority;
  StartConnectionStatus();
}

void CYourConnectionDlg::StartConnectionClock(BOOL bStart) {
  if (m_hWnd == nullptr) return;
  KillTimer(kClockTimer);
  if (bStart && !m_bZeroConfig && m_bConnected) {
    m_nClockSeconds = 0;
    // The zero delay brings the first tick through the message loop; that tick then starts the
    // periodic timer.
    SetTimer(kClockStartTimer, 0);
  } else {
    SetItemText(IDC_CLOCK, "");
  }
}

void CYourConnectionDlg::ShowClock(bool firstTick) {
  SetItemText(IDC_CLOCK, ConnectionClockText(m_nClockSeconds, firstTick));
  // Counted after display, so between ticks the field is one ahead of the time shown.
  m_nClockSeconds++;
}

void CYourConnectionDlg::OnAdapterArrived() {
  m_bAdapterPresent = 1;
  m_networksInRange.SetAdapterPresent(true);
  NetworkEntry* connection = nullptr;
  m_bConnected = GetConnectionInfo(&connection) ? 1 : 0;
  if (g_hAdapterLibrary != nullptr) {
    if (auto isTrayAppActive = win32::ProcAddress<IsTrayAppActiveFn>(g_hAdapterLibrary, client_api::kIsTrayAppActive)) {
      uint8_t flag = 0;
      isTrayAppActive(g_hClientApi, &flag);
      // The flag is inverted: an inactive tray application is reported as Zero Configuration state
      // 1.
      SendToMain(WM_ZERO_CONFIG_STATE, flag == 0 ? 1 : 0, 0);
    }
  }
  if (m_hWnd != nullptr) {
    // Scan, refresh and first check are left to the timer, so they run after this method has
    // returned.
    SetTimer(kArrivalTimer, 0);
    SetTimer(kStatusCheckTimer, kStatusCheckPeriodMs);
  }
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, connection);
}

void CYourConnectionDlg::OnAdapterRemoved() {
  m_bAdapterPresent = 0;
  m_networksInRange.SetAdapterPresent(false);
  m_bConnected = 0;
  if (m_hWnd != nullptr) {
    for (UINT_PTR timer : {kRescanTimer, kStatusCheckTimer, kClockTimer}) KillTimer(timer);
  }
  // With the adapter flag already cleared, this request empties the network list instead of
  // scanning.
  RequestScan();
  UpdateCurrentBSSStatus();
}

void CYourConnectionDlg::SetZeroConfigActive(BOOL active) {
  if (active) {
    m_bZeroConfig = 1;
    EnableItem(IDC_REFRESH, FALSE);
    EnableItem(IDC_DISCONNECT, FALSE);
    if (m_networkList.m_hWnd != nullptr) m_networkList.EnableWindow(FALSE);
    StartConnectionClock(FALSE);
  } else {
    m_bZeroConfig = 0;
    EnableItem(IDC_REFRESH, TRUE);
    if (m_networkList.m_hWnd != nullptr) m_networkList.EnableWindow(TRUE);
  }
  // Both directions end in the same deferred scan, refresh and check, which read the new mode.
  // Disconnect is enabled again by that refresh if there is a connection.
  if (m_hWnd != nullptr) SetTimer(kScanNowTimer, 0);
}

void CYourConnectionDlg::OnScanNowTimer() {
  RequestScan();
  UpdateCurrentBSSStatus();
  StartConnectionStatus();
}

void CYourConnectionDlg::OnArrivalTimer() {
  RequestScan();
  UpdateCurrentBSSStatus();
  StartConnectionStatus();
  StartConnectionClock(!m_bZeroConfig && m_bConnected ? TRUE : FALSE);
  SetTimer(kRescanTimer, kRescanPeriodMs);
}

void CYourConnectionDlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case kArrivalTimer:
      // Window timers repeat, so the one-shot timers are killed before their work is done.
      KillTimer(nIDEvent);
      OnArrivalTimer();
      break;
    case kRescanTimer:
      RequestScan();
      UpdateCurrentBSSStatus();
      break;
    case kScanNowTimer:
      KillTimer(nIDEvent);
      OnScanNowTimer();
      break;
    case kStatusCheckTimer:
      StartConnectionStatus();
      break;
    case kClockStartTimer:
      KillTimer(nIDEvent);
      ShowClock(true);
      SetTimer(kClockTimer, kClockPeriodMs);
      break;
    case kClockTimer:
      ShowClock(false);
      // Minus one gives the seconds just shown: with major version 4, suppression ends when the
      // clock shows one minute.
      if (m_OsVersion.dwMajorVersion == 4 && m_nClockSeconds - 1 > 59) m_bSuppressTips = 0;
      break;
    case kTipAnimationTimer:
      StopAnimation();
      break;
    default:
      break;
  }
}

void CYourConnectionDlg::OnInternetDblClk() { ShellExecute(nullptr, "open", "iexplore", nullptr, nullptr, SW_SHOWNORMAL); }

void CYourConnectionDlg::OnRouterDblClk() {
  if (!m_bConnected) return;
  AdapterAddressInfo info;
  std::memset(&info, 0, sizeof info);
  CAdapterNetInfo().GetAddressInfo(&info);
  // The gateway's address comes from the network: only a dotted quad makes
  // the address of its page.
  unsigned a, b, c, d;
  char rest;
  // The extra %c catches trailing text: a fifth conversion means something follows the fourth
  // number, and the address is rejected. Three digits allow up to 999, hence the range tests.
  if (std::sscanf(info.szGateway, "%3u.%3u.%3u.%3u%c", &a, &b, &c, &d, &rest) != 4 || a > 255 || b > 255 || c > 255 ||
      d > 255)
    return;
  // The longest result is 7 characters of prefix and 15 of address, 23 bytes with the NUL.
  char url[32];
  std::snprintf(url, sizeof url, "http://%u.%u.%u.%u", a, b, c, d);
  ShellExecute(nullptr, "open", "iexplore", url, nullptr, SW_SHOWNORMAL);
}
