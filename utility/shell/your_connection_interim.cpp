// The status page's connection part in its first form: the entry points
// keep what they are given (the Zero Configuration state, the adapter's
// presence) and record what they are asked (tips, the reachability check);
// the connection is the library's answer alone; an arrival scans at once,
// a removal empties the list, and the immediate-scan timer scans. The
// page's own connection code (the current connection and its display, the
// reachability check and its timers, the tips) takes these bodies over.
#include "utility/shell/client_api_binding.h"
#include "utility/shell/utility_globals.h"
#include "utility/shell/your_connection_dlg.h"

void CYourConnectionDlg::LoadConnectionTips(int section) { m_requests.tipSection = section; }

void CYourConnectionDlg::ShowTipPage() { m_requests.tipPagesShown++; }

void CYourConnectionDlg::SetZeroConfigActive(BOOL active) { m_bZeroConfig = active != FALSE ? 1 : 0; }

void CYourConnectionDlg::StartConnectionStatus() { m_requests.connectionStatusStarts++; }

void CYourConnectionDlg::OnAdapterArrived() {
  m_bAdapterPresent = 1;
  OnRefresh();
}

void CYourConnectionDlg::OnAdapterRemoved() {
  m_bAdapterPresent = 0;
  RequestScan();
}

int CYourConnectionDlg::GetConnectionInfo(NetworkEntry** entry) {
  *entry = nullptr;
  const int result =
      CallClientApi<GetCurrentConnectionInfoFn>(client_api::kGetCurrentConnectionInfo, -1, g_hClientApi, entry);
  return result >= 0 && *entry != nullptr ? 1 : 0;
}

void CYourConnectionDlg::OnScanNowTimer() { RequestScan(); }
