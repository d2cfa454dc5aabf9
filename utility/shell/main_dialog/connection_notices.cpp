// The main dialog's notices: the connection notices of the pages and of
// the status thread, the join notice 5 s after a join, the last-connection
// time of the joined profile, the repair worker after a join, and the
// balloon at the tray icon when the link went down (none while a join the
// user asked for is pending, whose leaving the old network is no loss).
#include <strings.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/main_dialog/connection_repair.h"
#include "utility/shell/main_dialog/network_entries.h"
#include "utility/shell/tray/tray_icons.h"
#include "utility/shell/main_dialog/utility_dlg.h"

namespace {

constexpr UINT IDS_BALLOON_TITLE = 2206;
constexpr UINT IDS_BALLOON_TEXT = 2207;
constexpr int kNoConnectionTips = 100;  // tips section "100"
constexpr COLORREF kBalloonTitleColour = 0x999999;
constexpr COLORREF kBalloonBackground = 0xFFFFFF;
constexpr UINT kBalloonTimeoutMs = 5000;
constexpr DWORD kBalloonOptions = CBalloonWnd::kShowCloseButton | CBalloonWnd::kShowTopmost;
constexpr int kRepairJoinWaitMs = 60000;

// The system time in UTC.
SYSTEMTIME_RECORD SystemTimeNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  SYSTEMTIME_RECORD t{};
  t.wYear = static_cast<uint16_t>(utc.tm_year + 1900);
  t.wMonth = static_cast<uint16_t>(utc.tm_mon + 1);
  t.wDayOfWeek = static_cast<uint16_t>(utc.tm_wday);
  t.wDay = static_cast<uint16_t>(utc.tm_mday);
  t.wHour = static_cast<uint16_t>(utc.tm_hour);
  t.wMinute = static_cast<uint16_t>(utc.tm_min);
  t.wSecond = static_cast<uint16_t>(utc.tm_sec);
  t.wMilliseconds = static_cast<uint16_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

}  // namespace

LRESULT CUtilityDlg::OnConnectionNotice(WPARAM wParam, LPARAM) {
  switch (wParam) {
    case 0:
      m_bUserDisconnected = true;
      m_statusPage.Disconnect();
      break;
    case 1:
      if (m_bZeroConfigActive) break;
      m_statusPage.Disconnect();
      m_bConnectionLost = true;
      // While a join the user asked for is pending, the old link went down
      // because of that join: no balloon names the network just left (the
      // join notice tells how the join went).
      if (m_nPendingJoinNotice != 0 && m_nPendingJoinNotice != 2)
        SendMessage(WM_SHOW_BALLOON, BalloonIconId(m_storedConnection), reinterpret_cast<LPARAM>(&m_storedConnection));
      SetTimer(kConnectionCheckTimer, kConnectionNoticeCheckDelayMs);
      break;
    case 2: {
      m_bSkipRepair = false;
      m_bUserDisconnected = true;
      m_statusPage.Disconnect();
      NetworkEntry* entry = nullptr;
      const int result =
          CallClientApi<GetCurrentConnectionInfoFn>(client_api::kGetCurrentConnectionInfo, -1, g_hClientApi, &entry);
      if (result == -1 || entry == nullptr) {
        SetTimer(kConnectionCheckTimer, kConnectionNoticeCheckDelayMs);
      } else {
        m_storedConnection = *entry;
        m_storedConnection.pNext = nullptr;
        m_statusPage.StartConnectionClock(TRUE);
        StartRepairWorker();
      }
      CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, entry);
      break;
    }
    default:
      m_bSkipRepair = true;
      m_bUserDisconnected = true;
      m_statusPage.Disconnect();
      SetTimer(kConnectionCheckTimer, kConnectionNoticeCheckDelayMs);
      break;
  }
  return 0;
}

bool CUtilityDlg::JoinStillAuthenticating() const {
  // Libraries without the call have no port authentication to wait for.
  auto authorisation = LookUpClientApi<int (*)()>("ZX_GetPortAuthorisation");
  return authorisation != nullptr && authorisation() == 1;
}

void CUtilityDlg::ProcessJoinNotice() {
  const int pending = m_nPendingJoinNotice;
  if (pending == -1) return;
  const bool byUser = pending == 0 || pending == 2;
  if (byUser) m_statusPage.RecheckConnection(TRUE);
  NetworkEntry* entry = nullptr;
  const bool connected = m_statusPage.GetConnectionInfo(&entry) != 0;
  m_statusPage.SetConnected(connected);
  if (connected) {
    if (pending == 1) {
      m_bUserDisconnected = false;
      m_strCurrentNetworkName = SsidOf(*entry);
      m_statusPage.RecheckConnection(FALSE);
      m_bTrayDisconnect = false;
      m_statusPage.SetFirstStatus();
      m_statusPage.OnRefresh();
    } else if (byUser) {
      UpdateLastConnectionTime(*entry);
      m_strCurrentNetworkName = SsidOf(*entry);
      m_profilesPage.SetTopProfileName(CString(m_strJoinedProfile.c_str()));
      m_bConnectionLost = false;
      if (pending == 2) {
        m_bTrayDisconnect = false;
        StartRepairWorker();
      } else if (m_bSkipRepair) {
        m_bTrayDisconnect = true;
        m_bSkipRepair = false;
      } else {
        StartRepairWorker();
      }
      m_bUserDisconnected = false;
      m_statusPage.SetFirstStatus();
      m_statusPage.OnRefresh();
      m_statusPage.StartConnectionClock(TRUE);
    }
    m_storedConnection = *entry;
    m_storedConnection.pNext = nullptr;
  } else {
    m_profilesPage.SetTopProfileName(CString(m_strJoinedProfile.c_str()));
    m_statusPage.ClearTipsSuppression();
    m_statusPage.OnRefresh();
    m_statusPage.LoadConnectionTips(kNoConnectionTips);
    m_statusPage.ShowTipPage();
  }
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, entry);
  m_nPendingJoinNotice = -1;
}

// The joined profile is the one stamped, found by its name; a join notice
// without a name stamps the profile of the connection's access point.
void CUtilityDlg::UpdateLastConnectionTime(const NetworkEntry& connection) {
  const std::string name = m_strJoinedProfile;
  const std::string bssid = connection.szBssid;
  WirelessProfile old;
  const bool found = FindProfile(
      [&](const WirelessProfile& p) {
        return !name.empty() ? name == p.szProfileName : strcasecmp(p.szBssid, bssid.c_str()) == 0;
      },
      &old);
  if (!found) return;
  WirelessProfile updated = old;
  updated.stLastConnected = SystemTimeNow();
  CallClientApi<EditProfileFn>(client_api::kEditProfile, 0, g_hClientApi, &updated, &old);
}

// One repair at a time: a join while one runs is served by it.
void CUtilityDlg::StartRepairWorker() {
  if (m_bRepairRunning.exchange(true)) return;
  if (m_repairWorker.joinable()) m_repairWorker.join();
  m_repairWorker = std::thread([this] {
    m_statusPage.RecheckConnection(TRUE);
    RepairAdapterConnection();
    m_statusPage.RecheckConnection(FALSE);
    m_bRepairRunning = false;
  });
}

void CUtilityDlg::StopRepairWorker() {
  if (!m_repairWorker.joinable()) return;
  afx::PumpUntil([this] { return !m_bRepairRunning.load(); }, kRepairJoinWaitMs);
  m_repairWorker.join();
}

LRESULT CUtilityDlg::OnShowBalloon(WPARAM wParam, LPARAM lParam) {
  POINT at{0, 0};
  const int located = m_trayLocator.GetIconPos(&at, 0, 0);
  if (located == -1) return 0;
  NOTIFYICONDATAA picture = m_trayRecord;
  picture.uFlags = NIF_ICON;
  picture.hIcon = AfxLoadIcon(IDI_TRAY_NO_CONNECTION);
  if (m_bTrayIconAdded) Shell_NotifyIcon(NIM_MODIFY, &picture);
  const auto* connection = reinterpret_cast<const NetworkEntry*>(lParam);
  if (located != 1 || m_bBalloonsSuppressed || connection == nullptr) return 0;
  std::string text;
  if (!afx::FormatChecked(&text, LoadText(IDS_BALLOON_TEXT).c_str(), SsidOf(*connection))) text = SsidOf(*connection);
  // The last connection's balloon makes way for this one.
  delete m_pBalloon;
  m_pBalloon = new CBalloonWnd;
  m_pBalloon->SetTitleColor(kBalloonTitleColour);
  m_pBalloon->SetBackgroundColor(kBalloonBackground);
  m_pBalloon->SetTimeout(kBalloonTimeoutMs);
  HICON icon = AfxLoadIcon(static_cast<UINT>(wParam));
  m_pBalloon->Create(LoadText(IDS_BALLOON_TITLE), text, at, kBalloonOptions, nullptr, "", kBalloonTimeoutMs, icon);
  m_pBalloon->ShowWindow(SW_SHOWNORMAL);
  return 0;
}
