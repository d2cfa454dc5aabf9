// CMyConnections: the profile list page, the second page of the main
// property sheet (template 178): the stored connection profiles of the
// current adapter, one row each, in the user's order. From it the user
// connects with a profile, disconnects, creates, edits, deletes and moves
// profiles and switches their auto-connect flag. The main dialog tells it of
// the adapter's arrival and removal, of the Zero Configuration state and of
// the profile it has just connected, and asks it for the best profile to
// connect with. Every operation on profiles goes through the client API of
// the bound adapter library.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "adapterlib/client/client_api.h"
#include "platform/afx/drawing/fonts.h"
#include "platform/afx/drawing/image_list.h"
#include "platform/afx/dialogs/property_sheet.h"
#include "utility/shell/controls/list_ctrl_ex.h"
#include "utility/shell/controls/my_static.h"
#include "utility/shell/controls/theme_library.h"
#include "utility/networks/networks_in_range.h"
#include "utility/shell/app/tamsoview_resources.h"

class CUtilityDlg;

// Set after every join made from the profile list: the joined profile is an
// ad hoc one. The main dialog's automatic connection reads it.
extern bool g_bJoinedAdhoc;

// Controls of template 178.
inline constexpr UINT IDC_PROFILES_HEADING = 1060;
inline constexpr UINT IDC_PROFILES_INTRO = 1061;
inline constexpr UINT IDC_PROFILE_LIST = 1012;
inline constexpr UINT IDC_PROFILE_CONNECT = 1062;
inline constexpr UINT IDC_PROFILE_DISCONNECT = 1046;
inline constexpr UINT IDC_PROFILE_NEW = 1009;
inline constexpr UINT IDC_PROFILE_EDIT = 1008;
inline constexpr UINT IDC_PROFILE_DELETE = 1010;
inline constexpr UINT IDC_PROFILE_UP = 1193;
inline constexpr UINT IDC_PROFILE_DOWN = 1011;
inline constexpr UINT IDC_PROFILE_ORDER_LABEL = 1238;

// The page's timers: the refresh right away (one-shot) and the periodic one.
inline constexpr UINT_PTR kProfileRefreshNowTimer = 1192230;
inline constexpr UINT_PTR kProfileRefreshTimer = 1192229;
inline constexpr UINT kProfileRefreshPeriodMs = 30000;
// How long the best-profile choice waits after its refresh.
inline constexpr DWORD kBestProfileWaitMs = 1000;

// A row's signal when no network of the list has its access point.
inline constexpr int kNotInRange = -91;

// One row of the list. Copied and assigned as a whole (the strings as
// strings, the rest as bytes).
struct ConnectionRow {
  uint8_t bAutoConnect = 0;
  int bConnected = 0;
  std::string strProfileName;
  std::string strSsid;
  int64_t tLastConnected = 0;  // calendar time; 0: never
  int nSignal = kNotInRange;   // |value| is the strength, smaller is stronger
  char szBssid[32] = {};
  int nNetworkType = 0;
  int nAuthMode = 0;
  int nEncryption = 0;
  WirelessProfile profile{};
};

// The calendar time of a SYSTEMTIME read as local time (daylight saving as
// the system's rules say); 0 for a year below 1900.
int64_t LocalCalendarTime(const SYSTEMTIME_RECORD& time);

class CMyConnections : public CPropertyPage {
 public:
  enum { IDD = IDD_PROFILES_PAGE };
  CMyConnections();
  ~CMyConnections() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

  // bZeroConfigLock = active is non-zero; no control changes at once.
  void SetZeroConfigActive(BOOL active);
  void OnAdapterArrived();
  void OnAdapterRemoved();
  // The list of networks in range the page matches profiles against; the
  // main dialog hands it the status page's.
  void ShareNetworksInRange(const CNetworksInRange* networks) { pNetworksInRange = networks; }
  // The next refresh puts this profile's row first.
  void SetTopProfileName(const CString& name) { strTopProfileName = name.str(); }

  // Rebuilds the rows from the library's profile store, the networks in
  // range and the current connection, keeping the user's order, and writes
  // the order file.
  void RefreshProfileList();
  // Writes the order file from the rows; failures are not reported.
  void SaveOrderFile();
  // The profile the automatic connection joins: after a refresh and a
  // second's wait, the first auto-connect row in range (autoConnectOnly) or
  // the strongest row in range, passing over rows of `ssid`. TRUE with the
  // profile in *out; FALSE leaves *out alone.
  BOOL FindProfileNotOnSsid(WirelessProfile* out, BOOL autoConnectOnly, const CString& ssid);
  void UpdateConnectButtons();

  // The first row whose name is `name`, or -1.
  int FindRowByName(const std::string& name) const;
  // Erases the rows whose names are not among `names`.
  void RemoveStaleRows(const std::vector<std::string>& names);

  // State the main dialog (and tests) read.
  bool ZeroConfigLocked() const { return bZeroConfigLock != 0; }
  bool AdapterPresent() const { return bAdapterPresent != 0; }
  bool Connected() const { return bConnected != 0; }
  bool FirstLoadPending() const { return bFirstLoad != 0; }
  const std::string& TopProfileName() const { return strTopProfileName; }
  const std::vector<ConnectionRow>& Rows() const { return rows; }
  CListCtrlEx& ProfileList() { return m_list; }
  // The order file's path: "order.txt" in the program folder.
  static std::string OrderFilePath();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

  void OnConnect();
  void OnNewProfile();
  void OnEditProfile();
  void OnDisconnect();
  void OnDeleteProfiles();
  void OnMoveUp();
  void OnMoveDown();
  LRESULT OnCellInfo(WPARAM wParam, LPARAM lParam);
  LRESULT OnCheckChanged(WPARAM wParam, LPARAM lParam);
  void OnListClick(NMHDR* header, LRESULT* result);
  void OnListDblClk(NMHDR* header, LRESULT* result);
  void OnTimer(UINT_PTR nIDEvent);
  LRESULT OnThemeChanged(WPARAM wParam, LPARAM lParam);
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  // TRUE when the library reports a current connection; its entry (or
  // null) in *entry, to be handed back with FreeCurrentConnection.
  BOOL GetConnectionState(NetworkEntry** entry);
  void FreeConnection(NetworkEntry* entry);
  // Joins the profile, tells the main dialog and refreshes.
  void JoinProfile(WirelessProfile* p);
  void StoreAutoConnect(size_t row, uint8_t value);
  // The step Connect and New with connect share: the network of the
  // profile's SSID in the main dialog's list gives the profile its BSSID
  // when the security matches; otherwise the profile takes the network's
  // classes and the encryption settings dialog asks for the rest. For
  // Connect (fromConnect) a profile that has a BSSID is taken as it is, the
  // dialog's auto-connect choice is taken and the profile is stored again.
  // TRUE when the join may go on; *found: the SSID was in the list.
  BOOL MatchNetworkSecurity(WirelessProfile* p, bool fromConnect, bool* found);
  // The rows selected in the list, in list order.
  std::vector<int> SelectedRows();
  void MoveSelectedRow(int step);
  void EnableButtons(std::initializer_list<std::pair<UINT, BOOL>> states);
  void ShowNoSelectionBox(UINT commandText);
  void SetUpList();
  void SetUpMoveButtons();
  // Builds a row from a stored record, with its signal and connected state.
  ConnectionRow MakeRow(const WirelessProfile& record, const char* currentBssid, const NetworkEntry* nets,
                        int count) const;
  // Puts a newly built row into the array by the rules of first and later loads.
  void PlaceRow(ConnectionRow row, bool firstLoad);
  void ApplyOrderFile();

  CUtilityDlg* pMainDlg = nullptr;
  // The networks in range the status page lists (null outside the main
  // dialog: the page then asks the library itself).
  const CNetworksInRange* pNetworksInRange = nullptr;
  int bConnected = 0;
  std::string strTopProfileName;
  int bZeroConfigLock = 0;
  int bInitialised = 0;
  int bFirstLoad = 1;
  int bAdapterPresent = 0;
  std::vector<ConnectionRow> rows;

  CMyStatic m_heading;
  CMyStatic m_intro;
  CMyStatic m_orderLabel;
  CListCtrlEx m_list;
  CButton m_upButton;
  CButton m_downButton;
  CImageList m_rowImages;
  CImageList m_headerImages;
  CImageList m_upImages;
  CImageList m_downImages;
  CFont m_headingFont;
  CFont m_pageFont;
  CThemeLibrary m_themeLibrary;
};
