// CConnectTestDlg: the connection test (template 198). A worker pings
// eight targets one after the other, from a host of the support site over
// the adapter's own address, its gateway and the DNS server to hosts on
// the Internet, and each row turns its "passed" field green or its
// "failed" field red as soon as its answer is known.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/windows/runtime_class.h"
#include "utility/shell/controls/my_static.h"
#include "utility/support/diagnostics/support_resources.h"

inline constexpr COLORREF kTestUntried = 0x969696;
inline constexpr COLORREF kTestPassed = 0x00C800;
inline constexpr COLORREF kTestFailed = 0x0000FF;
inline constexpr int kConnectTestRows = 8;

class CConnectTestDlg : public CDialog {
  DECLARE_DYNAMIC(CConnectTestDlg)

 public:
  enum { IDD = IDD_CONNECTION_TEST };
  CConnectTestDlg();
  ~CConnectTestDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;

  // The colour a result field (by control id) shows now.
  COLORREF ResultColour(UINT controlId) const;
  // True while a worker of this object still runs.
  bool Testing() const { return m_nWorkersRunning.load() != 0; }
  // The label, "passed" and "failed" controls of a row (0 to 7).
  static UINT LabelId(int row);
  static UINT PassedId(int row);
  static UINT FailedId(int row);

 protected:
  void OnClose();
  LRESULT OnRowResult(WPARAM wParam, LPARAM lParam);
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()

 private:
  // The worker of run `run`: tests the rows until the end or a stop.
  void TestRows(unsigned run);
  // The target of each row, from the adapter's addresses and the strings.
  std::vector<std::string> Targets();
  void Stop();

  // Set when the user ends the dialog; read by the worker between rows.
  std::atomic<bool> m_bStop{false};
  CMyStatic m_results[2 * kConnectTestRows];
  COLORREF m_colours[2 * kConnectTestRows];
  // Each modal run has a number; a worker of an earlier run, still waiting
  // for its ping when the dialog was reopened, shows nothing and stops.
  std::atomic<unsigned> m_nRun{0};
  std::atomic<int> m_nWorkersRunning{0};
  std::mutex m_workersLock;
  std::vector<std::thread> m_workers;
};
