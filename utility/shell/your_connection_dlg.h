// CYourConnectionDlg: the status page, the first page of the main property
// sheet (template 143). It shows the current connection and the networks in
// range, checks reachability, shows troubleshooting tips, and answers the
// main dialog's calls: the copy of its network list, the tips section to
// show, the Refresh action, the reachability check, the Zero Configuration
// state and the adapter's arrival and removal.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "adapterlib/client_api.h"
#include "platform/afx/image_list.h"
#include "platform/afx/property_sheet.h"
#include "utility/shell/controls/list_ctrl_ex.h"
#include "utility/shell/tamsoview_resources.h"

// One row of the network list: one network (one SSID, or one access point
// with the showall option), copied in and out by value.
struct NetworkRow {
  int bConnected = 0;
  std::string strSsid;
  std::string strProfileName = "-";
  char szBssid[32] = {};
  int nRssi = 0;
  int nCipherSortKey = 0;
  char cChannel = 0;
  int nAuthMode = 0;
  int nNetworkType = 0;
  int nEncryption = 0;
};

// The column that orders the network list, 1 to 7; negative: reversed.
extern int NetworkSortKey;

// True when a goes before b under `key`.
bool CompareNetworkRows(const NetworkRow& a, const NetworkRow& b, int key);

inline constexpr UINT IDC_NETWORK_LIST = 1011;
inline constexpr UINT IDC_REFRESH = 1048;
inline constexpr UINT IDC_CONNECT = 1007;
inline constexpr UINT_PTR kScanNowTimer = 0x123127;

class CYourConnectionDlg : public CPropertyPage {
 public:
  enum { IDD = IDD_STATUS_PAGE };
  CYourConnectionDlg();
  ~CYourConnectionDlg() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

  // The rows as a chain of zero-filled NetworkEntry copies, each allocated
  // with GlobalAlloc and linked through pNext (null in the last); the caller
  // frees every node with GlobalFree. Returns the number of nodes; with no
  // rows 0 and a null chain; without an adapter 0 and `out` untouched.
  int CopyNetworkList(NetworkEntry** out);
  // Loads tips section 0, 1, 10, 21 or 100 ("000" ... "100").
  void LoadConnectionTips(int section);
  void ShowTipPage();
  void SetZeroConfigActive(BOOL active);
  // The Refresh button's action: a scan right away while the adapter is there.
  void OnRefresh();
  // Starts the reachability check.
  void StartConnectionStatus();
  void OnAdapterArrived();
  void OnAdapterRemoved();
  // The next scan looks the library's FindNetworks up anew (the main
  // dialog asks for it when it closed the client API of a removed adapter).
  void LookUpFindNetworksAgain() { m_bLookUpFindNetworks = true; }
  bool LooksUpFindNetworks() const { return m_bLookUpFindNetworks; }

  // One scan of the adapter library and the merge of its result; a scan
  // requested while one runs is dropped.
  void ScanNetworks();
  // Runs ScanNetworks on a worker thread for the libraries that scan there
  // (family flags A, B or F), else on the calling thread.
  void RequestScan();
  // Rebuilds the rows from a FindNetworks chain of `count` entries; a count
  // below 1 leaves the rows as they are. Returns 0.
  int MergeNetworkList(NetworkEntry* head, int count);
  // The current connection: 1 when connected (the library's entry in
  // `entry`), else 0.
  int GetConnectionInfo(NetworkEntry** entry);
  // Blocks until no worker scan runs (the UI thread keeps dispatching).
  void WaitForScan();

  // The networks in range, one row each in display order.
  std::vector<NetworkRow>& NetworkRows() { return m_networkRows; }
  CListCtrlEx& NetworkList() { return m_networkList; }
  bool AdapterPresent() const { return m_bAdapterPresent != 0; }
  bool ZeroConfigActive() const { return m_bZeroConfig != 0; }
  const std::string& ConnectionKindText() const { return m_strConnectionKind; }

  // What the page has been asked to do so far (kept by the entry points
  // until the tips and the reachability check exist).
  struct Requests {
    int tipSection = -1;  // the last section loaded
    int tipPagesShown = 0;
    int connectionStatusStarts = 0;
  };
  const Requests& Requested() const { return m_requests; }

 protected:
  LRESULT OnScanResult(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetCellInfo(WPARAM wParam, LPARAM lParam);
  void OnColumnClick(NMHDR* header, LRESULT* result);
  void OnListClick(NMHDR* header, LRESULT* result);
  void OnRefreshButton();
  void OnTimer(UINT_PTR nIDEvent);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void SetUpNetworkList();
  // ScanNetworks once the busy flag is taken.
  void ScanClaimed();
  void ShowNetworkColumns();
  // The selected row's BSSID text; empty when none is selected.
  std::string SelectedBssid();
  // Sorts by NetworkSortKey, tells the list the count and selects the row
  // of `bssid` (case-sensitive) when it is not empty.
  void SortAndReselect(const std::string& bssid);
  // The status page's connection part runs when the timer of an immediate
  // scan fires; until it exists the scan alone runs.
  void OnScanNowTimer();

  std::vector<NetworkRow> m_networkRows;
  CListCtrlEx m_networkList;
  CImageList m_signalImages;
  CFont m_plainFont;
  BYTE m_bAdapterPresent = 0;
  BYTE m_bZeroConfig = 0;
  std::atomic<bool> m_bScanBusy{false};
  // FindNetworks is looked up once and kept while this flag is clear.
  bool m_bLookUpFindNetworks = true;
  FindNetworksFn m_pfnFindNetworks = nullptr;
  std::thread m_scanWorker;
  std::string m_strConnectionKind;
  NetworkEntry* m_pCurrentConnection = nullptr;
  Requests m_requests;
};
