// CYourConnectionDlg: the status page, the first page of the main property
// sheet (template 143). It shows the current connection (status line,
// antenna, signal and lock, the diagram computer - access point - Internet
// and the connection clock) and the networks in range, checks reachability
// on a worker, shows troubleshooting tips, connects to the selected network
// and leaves the current one, and answers the main dialog's calls: the copy
// of its network list, the tips section to show, the Refresh action, the
// reachability check, the Zero Configuration state and the adapter's
// arrival and removal.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapterlib/client/client_api.h"
#include "platform/afx/controls/controls.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/drawing/image_list.h"
#include "platform/afx/dialogs/property_sheet.h"
#include "platform/win32/system/system_version.h"
#include "utility/shell/status_page/connection_tips.h"
#include "utility/shell/controls/animated_picture.h"
#include "utility/shell/controls/link_static.h"
#include "utility/shell/controls/list_ctrl_ex.h"
#include "utility/shell/controls/my_static.h"
#include "utility/shell/status_page/reachability.h"
#include "utility/shell/app/tamsoview_resources.h"
#include "utility/networks/networks_in_range.h"
#include "utility/support/diagnostics/adapter_net_info.h"

class CToolTipCtrl;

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
inline constexpr UINT IDC_DISCONNECT = 1046;

// The status page's timers.
inline constexpr UINT_PTR kArrivalTimer = 0x123124;      // one-shot, at the adapter's arrival
inline constexpr UINT_PTR kRescanTimer = 0x123123;       // 30 s: scan and refresh
inline constexpr UINT kRescanPeriodMs = 30000;
inline constexpr UINT_PTR kScanNowTimer = 0x123127;      // one-shot: scan, refresh, check
inline constexpr UINT_PTR kStatusCheckTimer = 0x8F8923;  // 60 s: the reachability check
inline constexpr UINT kStatusCheckPeriodMs = 60000;
inline constexpr UINT_PTR kClockStartTimer = 0x123129;   // one-shot: the clock's first tick
inline constexpr UINT_PTR kClockTimer = 0x123125;        // 1 s: the clock
inline constexpr UINT kClockPeriodMs = 1000;
// One-shot: the tips' animation has played its six seconds.
inline constexpr UINT_PTR kTipAnimationTimer = 0x123133;
inline constexpr UINT kTipAnimationMs = 6000;

// The page's own message: the reachability worker's result is ready in
// the page's slot for it.
inline constexpr UINT WM_STATUS_PROBED = WM_APP + 0x108;
// The page's own messages: a check (the status thread's) or a recheck (the
// repair worker's, wParam the suppression) asked from another thread,
// carried out on the page's thread.
inline constexpr UINT WM_RECHECK_CONNECTION = WM_APP + 0x109;
inline constexpr UINT WM_START_STATUS_CHECK = WM_APP + 0x10A;

// The connection clock's text for `seconds`; `firstTick` chooses the plural
// day word whatever the count (the first tick after a start does so).
std::string ConnectionClockText(int seconds, bool firstTick);

class CYourConnectionDlg : public CPropertyPage {
 public:
  enum { IDD = IDD_STATUS_PAGE };
  CYourConnectionDlg();
  ~CYourConnectionDlg() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

  // The rows as the pages share them (CNetworksInRange::Copy): a chain of
  // zero-filled NetworkEntry copies, each allocated with GlobalAlloc; the
  // caller frees every node with GlobalFree. Returns the number of nodes;
  // with no rows 0 and a null chain; without an adapter 0 and `out`
  // untouched.
  int CopyNetworkList(NetworkEntry** out);
  // The list the other pages copy, published from this page's rows.
  const CNetworksInRange& NetworksInRange() const { return m_networksInRange; }
  // Loads tips section 0, 1, 10, 21 or 100 ("000" ... "100") from the
  // language's tip file; a missing file or section keeps what was loaded.
  void LoadConnectionTips(int section);
  // Shows the title and the current page of the loaded section (nothing
  // when none is loaded) and plays the animation.
  void ShowTipPage();
  void HideTips();
  void SetZeroConfigActive(BOOL active);
  // The Refresh button's action: a scan right away while the adapter is there.
  void OnRefresh();
  // Refreshes the connection display from the library; returns TRUE.
  BOOL UpdateCurrentBSSStatus();
  // Starts the reachability check: the page's part now, the address
  // look-up and the pings on a worker, the outcome back on this thread. A
  // start while a check runs is dropped. Asked from another thread, it is
  // posted to the page and started there.
  void StartConnectionStatus();
  // With OS major version 4 only sets the tips suppression; else sets it to
  // the argument and starts a check. Asked from another thread, it is
  // posted to the page and done there in the order asked.
  void RecheckConnection(BOOL bSuppressTips);
  // Resets the page after a connection change (blocks 2 s first).
  void Disconnect();
  void StartConnectionClock(BOOL bStart);
  void OnAdapterArrived();
  void OnAdapterRemoved();
  // Joins a profile through the library and tells the main dialog.
  // `byUser`: the user asked for the join (not the automatic connection or
  // the rejoin after a resume); only then is a missing client certificate
  // told, and in either case such a profile is not joined.
  void JoinProfile(WirelessProfile* profile, bool byUser = true);
  // `name`, or `name` followed by "-1", "-2", ... as long as a stored
  // profile has that name in any letter case; always at most 32 characters.
  std::string MakeUniqueProfileName(const std::string& name);
  BOOL IsProfileNameFree(const std::string& name);
  // Blocks until no reachability check runs (the UI thread keeps dispatching).
  void WaitForConnectionStatus();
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
  // The current connection: TRUE when the library answered it (its entry
  // in `entry`), else FALSE; `entry` untouched without the function.
  int GetConnectionInfo(NetworkEntry** entry);
  // Blocks until no worker scan runs (the UI thread keeps dispatching).
  void WaitForScan();

  // The networks in range, one row each in display order.
  std::vector<NetworkRow>& NetworkRows() { return m_networkRows; }
  CListCtrlEx& NetworkList() { return m_networkList; }
  bool AdapterPresent() const { return m_bAdapterPresent != 0; }
  bool ZeroConfigActive() const { return m_bZeroConfig != 0; }
  const std::string& ConnectionKindText() const { return m_strConnectionKind; }

  // The state of the connection display the other pages and tests read.
  bool Connected() const { return m_bConnected != 0; }
  void SetConnected(bool connected) { m_bConnected = connected ? 1 : 0; }
  void SetFirstStatus() { m_bFirstStatus = 1; }
  bool Adhoc() const { return m_bAdhoc != 0; }
  bool Secured() const { return m_bSecured != 0; }
  int SignalLevel() const { return m_nSignalLevel; }
  bool SuppressesTips() const { return m_bSuppressTips != 0; }
  void ClearTipsSuppression() { m_bSuppressTips = 0; }
  bool CheckingStatus() const { return m_bCheckingStatus.load(); }
  int ClockSeconds() const { return m_nClockSeconds; }
  const std::string& SsidText() const { return m_strSsid; }
  const std::string& BssidText() const { return m_strBssid; }
  const std::string& SecurityText() const { return m_strSecurity; }
  const AdapterAddressInfo& AddressInfo() const { return m_AddressInfo; }
  const std::vector<std::string>& TipValues() const { return m_tipValues; }
  bool TipsLoaded() const { return m_bTipsLoaded; }
  int TipPage() const { return m_nTipPage; }
  bool Animating() const { return m_bAnimating; }
  // The tip file for the language index.
  static std::string TipFilePath(int languageIndex);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT OnScanResult(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetCellInfo(WPARAM wParam, LPARAM lParam);
  void OnColumnClick(NMHDR* header, LRESULT* result);
  void OnListClick(NMHDR* header, LRESULT* result);
  void OnRefreshButton();
  void OnConnect();
  void OnDisconnectButton();
  void OnListDblClk(NMHDR* header, LRESULT* result);
  LRESULT OnLinkClicked(WPARAM wParam, LPARAM lParam);
  LRESULT OnStatusProbed(WPARAM wParam, LPARAM lParam);
  LRESULT OnRecheckConnection(WPARAM wParam, LPARAM lParam);
  LRESULT OnStartStatusCheck(WPARAM wParam, LPARAM lParam);
  // Posts `message` to the page when called off its thread; true if so.
  bool PostedToPage(UINT message, WPARAM wParam);
  void OnInternetDblClk();
  void OnRouterDblClk();
  void OnMouseMove(UINT flags, POINT point);
  BOOL OnEraseBkgnd(CDC* dc);
  void OnPaint();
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
  // Sorts by NetworkSortKey, publishes the rows in their new order, tells
  // the list the count and selects the row of `bssid` (case-sensitive) when
  // it is not empty.
  void SortAndReselect(const std::string& bssid);
  // The rows into m_networksInRange: SSID, BSSID, cipher, signal and network
  // type, the authentication class for a secured network only, channel 0.
  void PublishNetworks();
  // The immediate-scan timer: scan, refresh, check.
  void OnScanNowTimer();
  void OnArrivalTimer();
  // One tick of the connection clock.
  void ShowClock(bool firstTick);
  // The texts, fonts, colours and layout shifts of the page's set-up.
  void InitTexts();
  void InitFonts();
  void CreateAnimation();
  void CreateToolTips();
  // The diagram: the links as reachability found them.
  void ShowConnectionDiagram(BOOL bRouter, BOOL bInternet);
  void ShowAdhocDiagram();
  void ShowDiagramControls(int nShow);
  // Shows or hides a control of the page; sets a picture control's bitmap.
  void ShowItem(UINT id, int nShow);
  void SetPicture(CStatic& picture, UINT bitmapId);
  void EnableItem(UINT id, BOOL enable);
  void SetItemText(UINT id, const std::string& text);
  // What the page does with a worker's outcome.
  void ApplyReachability(const ReachabilityProbe& probe);
  void SendToMain(UINT message, WPARAM wParam, LPARAM lParam);
  // Waits for the reachability worker to end and joins it.
  void JoinStatusWorker();
  // Ends the animation the tips started.
  void StopAnimation();

  std::vector<NetworkRow> m_networkRows;
  // The rows in the form the pages share, published after every change of
  // the rows (or of their order).
  CNetworksInRange m_networksInRange;
  CListCtrlEx m_networkList;
  CImageList m_signalImages;
  CBitmap m_headerAntenna, m_headerLock;  // the pictures of header items 0 and 4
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

  // The current connection and its display.
  BYTE m_bConnected = 0;
  BYTE m_bAdhoc = 0;
  BYTE m_bSecured = 0;
  int m_nSignalLevel = -1;
  std::string m_strSsid, m_strSecurity, m_strBssid;
  AdapterAddressInfo m_AddressInfo{};
  BYTE m_bFirstStatus = 1;
  BYTE m_bSuppressTips = 0;
  int m_nClockSeconds = 0;
  OSVERSIONINFOA m_OsVersion{};
  std::atomic<bool> m_bCheckingStatus{false};
  // The next check's worker priority (nice value): the lowest, or below
  // normal for the check that follows a connection change.
  int m_nStatusPriority = 19;
  BYTE m_bDiagramBusy = 0;
  CWnd* m_pMainWnd = nullptr;
  std::thread m_statusWorker;
  std::atomic<bool> m_bStatusWorkerRunning{false};
  // The worker's finished probe until the page takes it; held by the page,
  // so that a result whose message is never handled (the page gone) is
  // freed with it.
  std::mutex m_probeLock;
  std::unique_ptr<ReachabilityProbe> m_pFinishedProbe;

  // The pictures and texts of the upper half.
  CStatic m_antenna, m_signal, m_lock, m_computer, m_linkToRouter, m_router, m_linkToInternet, m_internet;
  CStatic m_zeroConfigPicture;
  CMyStatic m_clock, m_hint, m_networksFound;
  CLinkStatic m_previousTip, m_nextTip;
  CFont m_boldFont, m_zeroConfigFont, m_italianTipFont;
  std::unique_ptr<CToolTipCtrl> m_pToolTip;

  // The tips.
  std::vector<std::string> m_tipValues;
  bool m_bTipsLoaded = false;
  int m_nTipPage = 1;
  bool m_bAnimating = false;
  CAnimatedPicture m_animation;
};
