// The main dialog's status thread: on the NT family it waits for address
// changes and turns a change of the adapter's operating state into a
// connection notice (link down) or a join notice (link up); on the 9x
// family it polls the adapter's IP address. Either way each change starts
// the status page's reachability test. One thread runs at a time; the exit
// stops it and waits for it.
#include <cstring>

#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/objects/kernel_objects.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/support/diagnostics/adapter_net_info.h"

namespace {

constexpr DWORD kPollMs = 5000;
// A refused address-change request is asked again after this long.
constexpr DWORD kRetryMs = 5000;
constexpr int kStopWaitMs = 30000;

// The current adapter's interface row, its index looked up anew; false
// (the row zero-filled) when the adapter is not listed.
bool ReadInterfaceRow(MIB_IFROW* row) {
  CAdapterNetInfo adapter;
  const int index = adapter.GetInterfaceIndex();
  std::memset(row, 0, sizeof *row);
  if (index < 0) return false;
  row->dwIndex = static_cast<DWORD>(index);
  return GetIfEntry(row) == NO_ERROR;
}

// The current adapter's IP address text; empty when it is not listed.
std::string ReadIpAddress() {
  AdapterAddressInfo info;
  std::memset(&info, 0, sizeof info);
  CAdapterNetInfo adapter;
  adapter.GetAddressInfo(&info);
  return std::string(info.szIpAddress, strnlen(info.szIpAddress, sizeof info.szIpAddress));
}

}  // namespace

void CUtilityDlg::StartStatusThread() {
  // A thread left from an adapter that went away would send its notices
  // beside the new one's: stop it first (it clears the opened flag as it
  // ends).
  if (m_statusThread.joinable()) {
    const bool opened = m_bAdapterOpened;
    StopStatusThread();
    m_bAdapterOpened = opened;
  }
  m_bStatusThreadDone = false;
  const HANDLE stop = m_hStatusStopEvent;
  // The state the changes are measured from is the one the adapter was
  // opened in (read here, not when the thread gets to it).
  MIB_IFROW opened;
  ReadInterfaceRow(&opened);
  const std::string address = m_b9x ? ReadIpAddress() : "";
  m_statusThread = std::thread([this, stop, opened, address] {
    if (m_b9x) RunStatusThread9x(stop, address);
    else RunStatusThreadNT(stop, opened);
    m_bStatusThreadDone = true;
  });
}

void CUtilityDlg::StopStatusThread() {
  if (!m_statusThread.joinable()) return;
  if (m_hStatusStopEvent != nullptr) SetEvent(m_hStatusStopEvent);
  // The thread may be waiting for this thread to handle its notice.
  afx::PumpUntil([this] { return m_bStatusThreadDone.load(); }, kStopWaitMs);
  m_statusThread.join();
  // A thread that had ended by itself (its adapter went) never took the
  // stop; left set, it would stop the next adapter's thread at its first
  // wait and mark that adapter closed.
  if (m_hStatusStopEvent != nullptr) ResetEvent(m_hStatusStopEvent);
}

void CUtilityDlg::RunStatusThreadNT(HANDLE stop, MIB_IFROW stored) {
  const HANDLE changed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // A changed operating state: down is a connection notice (3 after the
  // user's own disconnect, else 1), up a join notice.
  auto noteState = [&] {
    // An interface that is no longer listed (the card went) has no link.
    MIB_IFROW now;
    ReadInterfaceRow(&now);
    if (now.dwOperStatus == stored.dwOperStatus) return false;
    stored = now;
    if (now.dwOperStatus == MIB_IF_OPER_STATUS_NON_OPERATIONAL)
      ::SendMessageA(m_hWnd, WM_CONNECTION_NOTICE, m_bUserDisconnected ? 3 : 1, 0);
    else if (now.dwOperStatus == MIB_IF_OPER_STATUS_OPERATIONAL)
      ::SendMessageA(m_hWnd, WM_NETWORK_JOINED, 1, 0);
    return true;
  };
  while (m_bAdapterOpened) {
    ResetEvent(changed);
    OVERLAPPED overlapped;
    std::memset(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = changed;
    HANDLE handle = nullptr;
    if (NotifyAddrChange(&handle, &overlapped) != ERROR_IO_PENDING) {
      if (WaitForSingleObject(stop, kRetryMs) == WAIT_OBJECT_0) m_bAdapterOpened = false;
      continue;
    }
    // Changes while the last notice was handled came before this request:
    // look at the state once more now that the request is armed. The
    // request measures from the state it was made in; a change seen here
    // is newer than that, and a change back to the request's state would
    // never signal it while this thread counts the link otherwise. So a
    // change seen here is told, and a new request made from it.
    if (noteState()) {
      CancelIPChangeNotify(&overlapped);
      m_statusPage.StartConnectionStatus();
      continue;
    }
    const HANDLE objects[2] = {stop, changed};
    const DWORD woke = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 + 1) {
      CancelIPChangeNotify(&overlapped);
      m_bAdapterOpened = false;
      break;
    }
    noteState();
    m_statusPage.StartConnectionStatus();
  }
  CloseHandle(changed);
}

void CUtilityDlg::RunStatusThread9x(HANDLE stop, std::string address) {
  while (m_bAdapterOpened) {
    if (WaitForSingleObject(stop, kPollMs) == WAIT_OBJECT_0) {
      m_bAdapterOpened = false;
      break;
    }
    const std::string now = ReadIpAddress();
    if (now == address) continue;
    address = now;
    m_statusPage.StartConnectionStatus();
  }
}
