// CUtilityDlg: Tamsoview's main window, a modal dialog (template 102) that
// runs for the whole run of the program. It hosts the main property sheet
// over its placeholder with the four pages it owns, keeps the options, owns
// the tray icon record, reads the system version to choose the adapter
// search, listens for network interfaces arriving and going, receives the
// program's private messages and passes them on to the pages, runs the
// one-shot timers of the connection check and the removal re-check, and
// ends the program through the tray menu's exit command (full exit) or a
// second start with "-C" (short exit). Closing the window only hides it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "adapterlib/client/client_api.h"
#include "platform/afx/controls/controls.h"
#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/desktop/shell_notify_icon.h"
#include "platform/win32/devices/device_notifications.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/system/system_version.h"
#include "utility/profiles/my_connections.h"
#include "utility/shell/main_dialog/main_property_sheet.h"
#include "utility/shell/controls/balloon_wnd.h"
#include "utility/shell/controls/transparent_bitmap_static.h"
#include "utility/shell/options_page/options_dlg.h"
#include "utility/shell/tray/tray_icon_locator.h"
#include "utility/shell/app/utility_options.h"
#include "utility/shell/status_page/your_connection_dlg.h"
#include "utility/support/help/help_dlg.h"

// Timers of the main dialog; each is one-shot (its handler kills it).
inline constexpr UINT_PTR kConnectionCheckTimer = 0x123126;
inline constexpr UINT kConnectionCheckDelayMs = 2000;
inline constexpr UINT kConnectionNoticeCheckDelayMs = 1000;
inline constexpr UINT_PTR kJoinNoticeTimer = 0x123130;
inline constexpr UINT kJoinNoticeDelayMs = 5000;
// While the joined network's port still authenticates (802.1X, or the
// handshake of a pre-shared key) the join notice waits a second more, up
// to the time an authentication is given to end.
inline constexpr UINT kJoinNoticeWaitMs = 1000;
inline constexpr int kJoinNoticeMostWaits = 40;
inline constexpr UINT_PTR kResumeTimer = 0x123131;
inline constexpr UINT_PTR kRemovalRecheckTimer = 0x123132;
inline constexpr UINT kRemovalRecheckDelayMs = 5000;

// The sheet stands at the placeholder's top-left corner less this many pixels.
inline constexpr int kSheetInset = 7;

// The interface class of network adapters, whose arrivals and removals the
// main dialog hears of.
inline constexpr GUID kNdisLanClassGuid = {0xAD498944, 0x762F, 0x11D0, {0x8D, 0xCB, 0x00, 0xC0, 0x4F, 0xC3, 0x35, 0x8C}};

// Tray menu commands the main dialog handles itself.
inline constexpr UINT ID_TRAY_HEADER = 10000;
inline constexpr UINT ID_TRAY_SHOW_ALL = 10001;
inline constexpr UINT ID_TRAY_NETWORKS = 10002;
inline constexpr UINT ID_TRAY_OPEN = 10003;
inline constexpr UINT ID_TRAY_DISCONNECT = 10005;
inline constexpr UINT ID_TRAY_RECONNECT = 10006;
inline constexpr UINT ID_TRAY_DETAILS = 10007;
inline constexpr UINT ID_TRAY_EXIT = 10009;
inline constexpr UINT ID_TRAY_RADIO = 10010;
inline constexpr UINT ID_TRAY_NETWORK_FIRST = 10500;  // 10500 + i: network i of the menu
inline constexpr UINT ID_TRAY_NETWORK_LAST = 10755;

// Power broadcasts (WM_POWERBROADCAST wParam).
inline constexpr WPARAM PBT_APMSUSPEND = 4;
inline constexpr WPARAM PBT_APMRESUMECRITICAL = 6;
inline constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
inline constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x12;
inline constexpr UINT kResumeRejoinDelayMs = 5000;

inline constexpr char kPresenceLibraryFile[] = "Tamsostat.dll";

class CMenuXP;

class CUtilityDlg : public CDialog {
 public:
  explicit CUtilityDlg(CWnd* pParent = nullptr);
  ~CUtilityDlg() override;

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // A fresh copy of the status page's network list: the first node in
  // *out (null with none) and the count. Every node is allocated with
  // GlobalAlloc and linked through pNext; the caller frees each with
  // GlobalFree.
  int GetNetworkList(NetworkEntry** out);

  // The adapter searches by system family: each finds the installed
  // adapter of the supported-adapter table, loads its library, opens the
  // client API for it, records it in the options and tells the pages
  // whether the adapter is there.
  void FindAdapterNT();
  void FindAdapter9x();
  // The options "CurCard", "PnpInstanceID" and "DeviceDesc", written
  // together unless curCard is empty, and "VenFlag"; true when written.
  bool SaveCurrentCard(const std::string& curCard, const std::string& pnpInstanceId, const std::string& deviceDesc);
  bool SaveVenFlag(unsigned venFlag);
  // The removal decision: true when the adapter counts as removed (the
  // client API is then closed unless the adapter sleeps).
  bool CheckAdapterRemoved();

  // State the other parts of the program (and tests) read.
  const UtilityOptions& Options() const { return m_options; }
  const NOTIFYICONDATAA& TrayRecord() const { return m_trayRecord; }
  bool TrayIconAdded() const { return m_bTrayIconAdded; }
  HMODULE PresenceModule() const { return m_hTamsostat; }
  const std::string& JoinedProfileName() const { return m_strJoinedProfile; }
  int PendingJoinNotice() const { return m_nPendingJoinNotice; }
  bool BalloonsSuppressed() const { return m_bBalloonsSuppressed; }
  bool ZeroConfigActive() const { return m_bZeroConfigActive; }
  CMyPropSheet* PropertySheet() const { return m_pPropSheet; }
  CYourConnectionDlg& StatusPage() { return m_statusPage; }
  CMyConnections& ProfilesPage() { return m_profilesPage; }
  COptionsDlg& OptionsPage() { return m_optionsPage; }
  CHelpDlg& HelpPage() { return m_helpPage; }
  const OSVERSIONINFOA& SystemVersion() const { return m_osVersion; }
  bool Family9x() const { return m_b9x; }
  HDEVNOTIFY DeviceNotification() const { return m_hDeviceNotify; }
  bool AdapterOpened() const { return m_bAdapterOpened; }
  bool UserDisconnected() const { return m_bUserDisconnected; }
  const std::string& CurrentCard() const { return m_strCurCard; }
  const std::string& CurrentNetworkName() const { return m_strCurrentNetworkName; }
  HANDLE StatusStopEvent() const { return m_hStatusStopEvent; }
  bool StatusThreadRunning() const { return m_statusThread.joinable(); }
  bool ConnectionLost() const { return m_bConnectionLost; }
  bool TrayDisconnectAllowed() const { return m_bTrayDisconnect; }
  bool SkipRepair() const { return m_bSkipRepair; }
  const NetworkEntry& StoredConnection() const { return m_storedConnection; }
  // The networks of the last tray menu and the command of the connected one
  // in it (-1: none).
  const std::vector<NetworkEntry>& TrayMenuNetworks() const { return m_trayNetworks; }
  int TrayConnectedCommand() const { return m_nTrayConnectedCommand; }
  CBalloonWnd* CurrentBalloon() const { return m_pBalloon; }
  CTrayIconLocator& TrayIconLocator() { return m_trayLocator; }
  // The tray icon's tooltip for the current state (also set on the icon by
  // a mouse move over it).
  std::string TrayTipText();
  // Builds the tray menu as a right click shows it; the caller owns it.
  CMenuXP* BuildTrayMenu();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  LRESULT OnConnectionNotice(WPARAM wParam, LPARAM lParam);
  LRESULT OnNetworkJoined(WPARAM wParam, LPARAM lParam);
  LRESULT OnCheckConnection(WPARAM wParam, LPARAM lParam);
  LRESULT OnProfilePageChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowTrayIcon(WPARAM wParam, LPARAM lParam);
  LRESULT OnZeroConfigState(WPARAM wParam, LPARAM lParam);
  LRESULT OnRefreshStatusPage(WPARAM wParam, LPARAM lParam);
  LRESULT OnRefreshNetworks(WPARAM wParam, LPARAM lParam);
  LRESULT OnTrayState(WPARAM wParam, LPARAM lParam);
  LRESULT OnExitUtility(WPARAM wParam, LPARAM lParam);
  LRESULT OnHideMain(WPARAM wParam, LPARAM lParam);
  LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowBalloon(WPARAM wParam, LPARAM lParam);
  void OnTrayShow();
  void OnTrayDisconnect();
  void OnTrayReconnect();
  void OnTrayRadio();
  void OnTrayNetwork(UINT nID);
  void OnClose();
  void OnDestroy();
  void OnShowWindow(BOOL bShow, UINT nStatus);
  HCURSOR OnQueryDragIcon();
  void OnTimer(UINT_PTR nIDEvent);
  void OnTrayExit();

  // The connection check of the one-shot timer with the automatic
  // connection; skipped while suspended.
  void CheckConnection();
  // The pending join notice of WM_NETWORK_JOINED, 5 s later.
  void ProcessJoinNotice();
  // The adapter library says the joined network's port still authenticates.
  bool JoinStillAuthenticating() const;
  // The rejoin of the current network's profile 5 s after a resume.
  void RejoinAfterResume();
  // WM_DEVICECHANGE and WM_POWERBROADCAST, seen before the message map.
  void OnDeviceChange(WPARAM event, LPARAM data);
  void OnPowerBroadcast(WPARAM event, LPARAM data);

  DECLARE_MESSAGE_MAP()

 private:
  // The exit sequence; the short exit leaves the client API and the
  // presence library as they are.
  void ExitProgram(bool fullExit, int result);
  void ApplyTrayIcon(DWORD message);
  void CreatePropertySheet();
  void RegisterForNetworkInterfaces();
  // The three pages that follow the adapter, in the order they are told.
  void TellPagesAdapterArrived();
  void TellPagesAdapterRemoved();
  // Creates the status thread's stop event and starts the thread.
  void StartStatusWatch();
  // The status thread, which turns the adapter's address changes into
  // connection notices.
  void StartStatusThread();
  void RunStatusThreadNT(HANDLE stopEvent, MIB_IFROW stored);
  void RunStatusThread9x(HANDLE stopEvent, std::string address);
  // Signals the status thread's stop event and waits for the thread.
  void StopStatusThread();
  // The tray icon's right-click menu, tracked at the cursor.
  void ShowTrayMenu();
  void UpdateTrayTip();
  void FillTrayRecord(const std::string& tip);
  // The automatic connection's open-network step.
  void ConnectOpenNetwork();
  // Joins a profile through the status page and clears tray-disconnect.
  void JoinThroughStatusPage(WirelessProfile* profile);
  // A new profile for a network entry, named after its SSID (made unique).
  WirelessProfile NewProfileFor(const NetworkEntry& entry);
  // The first profile of the library's list that `match` accepts, copied
  // to *out; the list is given back under FamilyFlagD.
  bool FindProfile(const std::function<bool(const WirelessProfile&)>& match, WirelessProfile* out);
  void UpdateLastConnectionTime(const NetworkEntry& connection);
  void StartRepairWorker();
  // Waits for a running repair worker (at the exit).
  void StopRepairWorker();
  // A text of the language module; empty when it has none.
  static std::string LoadText(UINT id);

  HICON m_hIcon;
  UtilityOptions m_options;
  NOTIFYICONDATAA m_trayRecord{};
  HICON m_hTrayIcon = nullptr;
  bool m_bTrayIconAdded = false;
  bool m_bExiting = false;
  std::string m_strJoinedProfile;
  int m_nPendingJoinNotice = -1;
  int m_nJoinNoticeWaits = 0;
  bool m_bBalloonsSuppressed = false;
  bool m_bZeroConfigActive = false;
  HMODULE m_hTamsostat = nullptr;
  CTransparentBitmapStatic m_banner;
  CYourConnectionDlg m_statusPage;
  CMyConnections m_profilesPage;
  COptionsDlg m_optionsPage;
  CHelpDlg m_helpPage;
  CMyPropSheet* m_pPropSheet = nullptr;
  OSVERSIONINFOA m_osVersion{};
  bool m_b9x = false;
  HDEVNOTIFY m_hDeviceNotify = nullptr;
  // Read and written by the status thread as well.
  std::atomic<bool> m_bAdapterOpened{false};
  std::atomic<bool> m_bUserDisconnected{false};
  bool m_bConnectionLost = false;
  bool m_bTrayDisconnect = false;
  bool m_bSkipRepair = true;
  bool m_bResumeHandled = false;
  NetworkEntry m_storedConnection{};
  std::vector<NetworkEntry> m_trayNetworks;
  int m_nTrayConnectedCommand = -1;
  CTrayIconLocator m_trayLocator;
  CBalloonWnd* m_pBalloon = nullptr;
  std::thread m_statusThread;
  std::atomic<bool> m_bStatusThreadDone{true};
  std::atomic<bool> m_bRepairRunning{false};
  std::thread m_repairWorker;
  std::string m_strCurCard;
  std::string m_strPnpInstanceID;
  std::string m_strDeviceDesc;
  unsigned m_nVenFlag = 0;
  std::string m_strCurrentNetworkName;
  HANDLE m_hStatusStopEvent = nullptr;
};
