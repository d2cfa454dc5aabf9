// CConnectTestDlg; see connection_test_dlg.h.
#include "utility/support/diagnostics/connection_test_dlg.h"

#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/window_messages.h"
#include "utility/support/diagnostics/adapter_net_info.h"
#include "utility/support/diagnostics/icmp_pinger.h"

// Pings eight targets on a worker thread and colours a passed or failed field for each.
// OnInitDialog resets the fields, gives the run a new number and starts TestRows, which posts one
// message per row to the dialog; OnRowResult then does the colouring on the GUI thread. The stop
// flag and the run number are atomics shared by both threads, and they end a worker whose dialog
// was closed or reopened. The destructor waits for the workers, since they use the object's
// members.
IMPLEMENT_DYNAMIC(CConnectTestDlg, CDialog)

namespace {

// The worker's answer for a row: wParam the row, lParam (run << 1) | passed.
constexpr UINT WM_CONNECT_TEST_ROW = WM_APP + 0x108;

struct RowSpec {
  UINT label, labelText;
  UINT passed, failed;
};
// The index is the row number and must agree with the order of Targets(). Row 2 is the gateway:
// label 1212, passed field 1131, failed field 1132.
constexpr RowSpec kRows[kConnectTestRows] = {
    {1226, 2146, 1125, 1126}, {1227, 2147, 1127, 1128}, {1212, 2148, 1131, 1132}, {1213, 2085, 1133, 1134},
    {1228, 2149, 1135, 1136}, {1229, 2150, 1137, 1138}, {1230, 2152, 1139, 1140}, {1231, 2154, 1141, 1142},
};
constexpr UINT IDS_TEST_TITLE = 2143;
constexpr UINT IDS_PASSED = 2144;
constexpr UINT IDS_FAILED = 2145;
constexpr UINT IDS_CLOSE = 2104;
// The hosts of rows 1, 6, 7 and 8 come from the language module.
constexpr UINT IDS_SUPPORT_HOST = 2156;
constexpr UINT IDS_ROW6_HOST = 2151;
constexpr UINT IDS_ROW7_HOST = 2153;
constexpr UINT IDS_ROW8_HOST = 2155;

std::string Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text.str();
}

}  // namespace

BEGIN_MESSAGE_MAP(CConnectTestDlg, CDialog)
  ON_WM_CLOSE()
  ON_MESSAGE(WM_CONNECT_TEST_ROW, OnRowResult)
END_MESSAGE_MAP()

CConnectTestDlg::CConnectTestDlg() : CDialog(IDD) {
  RegisterSupportResources();
  for (COLORREF& colour : m_colours) colour = kTestUntried;
}

CConnectTestDlg::~CConnectTestDlg() {
  Stop();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(m_workersLock);
    // The threads are moved out under the lock, so that the waiting and joining below happen
    // without holding it.
    workers.swap(m_workers);
  }
  // A worker may be in its last ping; the GUI thread keeps handling
  // messages (and virtual time moves) while it finishes.
  if (afx::IsGuiThread()) afx::PumpUntil([this] { return m_nWorkersRunning.load() == 0; }, 30000);
  // The pumping above gives up after 30 seconds; join then blocks for whatever is still running.
  for (std::thread& worker : workers) worker.join();
}

UINT CConnectTestDlg::LabelId(int row) { return kRows[row].label; }
UINT CConnectTestDlg::PassedId(int row) { return kRows[row].passed; }
UINT CConnectTestDlg::FailedId(int row) { return kRows[row].failed; }

void CConnectTestDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  for (int row = 0; row < kConnectTestRows; ++row) {
    // Each row owns two neighbouring slots, passed at 2 * row and failed right after it, so row 3
    // uses 6 and 7. m_colours is laid out the same way.
    DDX_Control(pDX, static_cast<int>(kRows[row].passed), m_results[2 * row]);
    DDX_Control(pDX, static_cast<int>(kRows[row].failed), m_results[2 * row + 1]);
  }
}

BOOL CConnectTestDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(IDS_TEST_TITLE).c_str());
  const std::string passed = Text(IDS_PASSED);
  const std::string failed = Text(IDS_FAILED);
  for (int row = 0; row < kConnectTestRows; ++row) {
    if (CWnd* label = GetDlgItem(static_cast<int>(kRows[row].label))) {
      label->SetWindowText(Text(kRows[row].labelText).c_str());
    }
    m_results[2 * row].SetWindowText(passed.c_str());
    m_results[2 * row + 1].SetWindowText(failed.c_str());
  }
  if (CWnd* ok = GetDlgItem(IDOK)) ok->SetWindowText(Text(IDS_CLOSE).c_str());
  for (int i = 0; i < 2 * kConnectTestRows; ++i) {
    // The same object can be opened again, so colours left from the previous run are cleared.
    m_colours[i] = kTestUntried;
    m_results[i].SetTextColor(kTestUntried);
  }
  // Closing the previous run left the flag set; it has to be cleared before the new worker starts,
  // or that worker would stop after row 0.
  m_bStop = false;
  const unsigned run = ++m_nRun;
  // Counted before the thread exists, so Testing() and the destructor cannot see zero while the
  // worker is still starting.
  ++m_nWorkersRunning;
  std::lock_guard<std::mutex> lock(m_workersLock);
  m_workers.emplace_back([this, run] { TestRows(run); });
  return TRUE;
}

// Sets the flag without waiting: a ping in progress runs to its end and the worker notices before
// the next row.
void CConnectTestDlg::Stop() { m_bStop = true; }

void CConnectTestDlg::OnOK() {
  Stop();
  CDialog::OnOK();
}

void CConnectTestDlg::OnClose() {
  Stop();
  CDialog::OnCancel();
}

std::vector<std::string> CConnectTestDlg::Targets() {
  AdapterAddressInfo info;
  // If no adapter matches, the zeroed record yields empty targets for rows 1 to 3, and the list
  // still has one entry per row.
  std::memset(&info, 0, sizeof info);
  CAdapterNetInfo().GetAddressInfo(&info);
  return {Text(IDS_SUPPORT_HOST), info.szIpAddress,   info.szGateway,       info.szDnsServer,
          InternetPublicHost(),   Text(IDS_ROW6_HOST), Text(IDS_ROW7_HOST), Text(IDS_ROW8_HOST)};
}

void CConnectTestDlg::TestRows(unsigned run) {
  const HWND window = GetSafeHwnd();
  // Reopening the dialog clears m_bStop, so an older worker that missed the flag is stopped by the
  // changed run number.
  const auto stopped = [this, run] { return m_bStop.load() || m_nRun.load() != run; };
  const std::vector<std::string> targets = Targets();
  for (int row = 0; row < kConnectTestRows; ++row) {
    // Row 0 is tested without asking, so even a run stopped at once pings its first target.
    if (row != 0 && stopped()) break;
    const bool answered = CIcmpPinger::Instance().Ping(targets[row].c_str()) != FALSE;
    // The GUI thread colours the row and repaints; the worker never waits for it.
    afx::PostQueuedMessage(window, WM_CONNECT_TEST_ROW, static_cast<WPARAM>(row),
                           static_cast<LPARAM>(run) << 1 | (answered ? 1 : 0));
  }
  --m_nWorkersRunning;
}

LRESULT CConnectTestDlg::OnRowResult(WPARAM wParam, LPARAM lParam) {
  const int row = static_cast<int>(wParam);
  // Undoes the packing in TestRows: run 3 with a pass arrives as 7, giving 7 >> 1 = 3 and a low
  // bit of 1. A late answer from an earlier run fails the comparison and leaves the new run's
  // colours alone.
  if (row < 0 || row >= kConnectTestRows || static_cast<unsigned>(lParam >> 1) != m_nRun.load()) return 0;
  const bool passed = (lParam & 1) != 0;
  const int field = 2 * row + (passed ? 0 : 1);
  m_colours[field] = passed ? kTestPassed : kTestFailed;
  m_results[field].SetTextColor(m_colours[field]);
  Invalidate(TRUE);
  return 0;
}

COLORREF CConnectTestDlg::ResultColour(UINT controlId) const {
  for (int row = 0; row < kConnectTestRows; ++row) {
    if (kRows[row].passed == controlId) return m_colours[2 * row];
    if (kRows[row].failed == controlId) return m_colours[2 * row + 1];
  }
  // An id that is not a result field, a row's label for instance, gets CLR_INVALID, which differs
  // from the three test colours.
  return CLR_INVALID;
}
