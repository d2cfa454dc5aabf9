// The status page's entry points in their first form: they keep what they
// are given (the Zero Configuration state, the adapter's presence) and
// record what they are asked (tips, Refresh, the reachability check), and
// the network list copy hands out the page's rows. The page's own code (the
// network list and its scan, the current connection and its reachability
// check, the tips) takes these bodies over.
#include <cstring>

#include "platform/win32/global_memory.h"
#include "utility/shell/your_connection_dlg.h"

int CYourConnectionDlg::CopyNetworkList(NetworkEntry** out) {
  if (out == nullptr) return 0;
  NetworkEntry* first = nullptr;
  NetworkEntry** link = &first;
  int count = 0;
  for (const NetworkEntry& row : m_networkRows) {
    auto* node = static_cast<NetworkEntry*>(GlobalAlloc(GPTR, sizeof(NetworkEntry)));
    if (node == nullptr) break;  // out of memory: the chain so far
    std::memcpy(node, &row, sizeof(NetworkEntry));
    node->dwNextSlot = 0;
    node->pNext = nullptr;
    *link = node;
    link = &node->pNext;
    count++;
  }
  *out = first;
  return count;
}

void CYourConnectionDlg::LoadConnectionTips(int section) { m_requests.tipSection = section; }

void CYourConnectionDlg::ShowTipPage() { m_requests.tipPagesShown++; }

void CYourConnectionDlg::SetZeroConfigActive(BOOL active) { m_bZeroConfig = active != FALSE ? 1 : 0; }

void CYourConnectionDlg::OnRefresh() { m_requests.refreshes++; }

void CYourConnectionDlg::StartConnectionStatus() { m_requests.connectionStatusStarts++; }

void CYourConnectionDlg::OnAdapterArrived() { m_bAdapterPresent = 1; }

void CYourConnectionDlg::OnAdapterRemoved() { m_bAdapterPresent = 0; }
