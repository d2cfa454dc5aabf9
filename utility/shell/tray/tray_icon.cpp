// The tray icon's mouse messages and its tooltip: a mouse move sets the tip
// to the network, the link speed and the signal quality, a double click
// shows the main window, a right click opens the tray menu.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/window_messages.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/main_dialog/network_entries.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/support/diagnostics/adapter_net_info.h"

namespace {

constexpr UINT IDS_TIP_XP = 2215;
constexpr UINT IDS_TIP_OTHER = 2301;
constexpr UINT IDS_TIP_NOT_CONNECTED = 2216;
// The quality texts, from the weakest signal (magnitude 91 and above) to
// the strongest (below 57).
constexpr UINT IDS_QUALITY_FIRST = 2217;
constexpr DWORD kOperationalFromStatusPage = 1;
constexpr DWORD kBitsPerMegabit = 1000000;
constexpr size_t kTipLength = sizeof(NOTIFYICONDATAA::szTip) - 1;

UINT QualityText(int rssi) {
  const int s = std::abs(rssi);
  const int step = s >= 91 ? 0 : s >= 81 ? 1 : s >= 71 ? 2 : s >= 67 ? 3 : s >= 57 ? 4 : 5;
  return IDS_QUALITY_FIRST + step;
}

std::string ReplaceLineBreaks(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 3)) text.replace(at, 1, " - ");
  return text;
}

}  // namespace

std::string CUtilityDlg::LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text.str();
}

LRESULT CUtilityDlg::OnTrayNotify(WPARAM, LPARAM lParam) {
  switch (static_cast<UINT>(lParam)) {
    case WM_MOUSEMOVE:
      UpdateTrayTip();
      break;
    case WM_LBUTTONDBLCLK:
      ShowWindow(SW_SHOW);
      SetForegroundWindow();
      break;
    case WM_RBUTTONDOWN:
      ShowTrayMenu();
      break;
    default:
      break;
  }
  return 0;
}

std::string CUtilityDlg::TrayTipText() {
  CAdapterNetInfo adapter;
  const int index = adapter.GetInterfaceIndex();
  MIB_IFROW row;
  std::memset(&row, 0, sizeof row);
  bool found = false;
  if (index >= 0) {
    row.dwIndex = static_cast<DWORD>(index);
    found = GetIfEntry(&row) == NO_ERROR;
  }

  NetworkEntry* connection = nullptr;
  const int result =
      CallClientApi<GetCurrentConnectionInfoFn>(client_api::kGetCurrentConnectionInfo, -1, g_hClientApi, &connection);
  const bool connected = result >= 0 && connection != nullptr;
  const std::string quality = connected ? LoadText(QualityText(connection->nRssi)) : "";
  // The SSID only of an answer that is one: a failed call leaves no entry
  // or a stale one.
  const std::string ssid = connected ? SsidOf(*connection) : "";

  std::string tip = LoadText(IDS_TIP_NOT_CONNECTED);
  if (found) {
    const bool xp = m_osVersion.dwMinorVersion == 1;
    const bool singleLine = !xp && m_osVersion.dwMajorVersion == 4;
    DWORD state = row.dwOperStatus;
    if (!xp && state == kOperationalFromStatusPage && m_statusPage.Connected())
      state = MIB_IF_OPER_STATUS_OPERATIONAL;
    if (state == MIB_IF_OPER_STATUS_OPERATIONAL) {
      std::string format = LoadText(xp ? IDS_TIP_XP : IDS_TIP_OTHER);
      if (singleLine) format = ReplaceLineBreaks(format);
      const unsigned speed = row.dwSpeed / kBitsPerMegabit;
      std::string filled;
      tip = afx::FormatChecked(&filled, format.c_str(), ssid, speed, quality) ? filled : ssid;
    }
  }
  CallClientApiVoid<FreeCurrentConnectionFn>(client_api::kFreeCurrentConnection, g_hClientApi, connection);
  return tip;
}

// The tray icon record: this window, icon id 0, icon + message + tip, the
// current tray icon and the tip (cut to the record's 127 characters).
void CUtilityDlg::FillTrayRecord(const std::string& tip) {
  std::memset(&m_trayRecord, 0, sizeof m_trayRecord);
  m_trayRecord.cbSize = sizeof m_trayRecord;
  m_trayRecord.hWnd = m_hWnd;
  m_trayRecord.uID = 0;
  m_trayRecord.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
  m_trayRecord.uCallbackMessage = WM_TRAY_NOTIFY;
  m_trayRecord.hIcon = m_hTrayIcon;
  std::memcpy(m_trayRecord.szTip, tip.data(), std::min(tip.size(), kTipLength));
}

void CUtilityDlg::UpdateTrayTip() {
  FillTrayRecord(TrayTipText());
  if (m_bTrayIconAdded) Shell_NotifyIcon(NIM_MODIFY, &m_trayRecord);
}
