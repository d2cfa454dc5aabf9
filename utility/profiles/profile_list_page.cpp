// The profile list page's construction, controls, activation, timers, the
// cells the list control asks for and the enabling of its buttons; see
// my_connections.h. The commands are in profile_commands.cpp, the refresh
// and the order file in profile_list_refresh.cpp.
#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "platform/afx/messages/window_messages.h"
#include "platform/win32/system/system_version.h"
#include "utility/profiles/my_connections.h"
#include "utility/profiles/profile_page_resources.h"
#include "utility/shell/app/list_pictures.h"
#include "utility/shell/main_dialog/utility_dlg.h"
#include "utility/shell/app/utility_globals.h"


namespace {

// The header pictures: 14 x 15 on white.
constexpr int kHeaderImageWidth = 14;
constexpr int kHeaderImageHeight = 15;
// White pixels of the header bitmaps become transparent when the pictures are added with this
// mask.
constexpr COLORREF kHeaderMask = 0xFFFFFF;
// The move buttons' pictures.
constexpr int kMoveImageWidth = 9;
constexpr int kMoveImageHeight = 5;
constexpr UINT ILC_COLOR8 = 0x0008;

constexpr COLORREF kHeadingColour = 0x717D80;
constexpr COLORREF kLabelColour = 0x5A5A5A;
constexpr COLORREF kGreyText = 0x999999;
constexpr char kFace[] = "Tahoma";
constexpr int kHeadingHeight = -12;
// Dutch needs a wider Disconnect button.
constexpr int kDisconnectWidening = 20;

constexpr UINT IDS_CONNECT = 2006;
constexpr UINT IDS_DISCONNECT = 2007;
constexpr UINT IDS_HEADING = 2024;
constexpr UINT IDS_INTRO = 2025;
constexpr UINT IDS_NEW = 2033;
constexpr UINT IDS_EDIT = 2034;
constexpr UINT IDS_DELETE = 2035;
constexpr UINT IDS_TYPE_ADHOC = 2197;
constexpr UINT IDS_TYPE_INFRASTRUCTURE = 2198;
constexpr UINT IDS_ORDER = 2287;

// Logical columns of the list.
enum Column {
  kAutoColumn,
  kConnectedColumn,
  kNameColumn,
  kSsidColumn,
  kDateColumn,
  kSecurityColumn,
  kTypeColumn,
  kAccessPointColumn,
  kBssidColumn,
};
// One entry of kColumns, which is indexed by Column: the entries must stay in the order of that
// enumeration, as SetUpList inserts them by position. The two columns of width 0, security and
// BSSID, are the ones it hides.
struct ColumnSpec {
  UINT textId;  // 0: no title
  int format;
  int width;
};
constexpr ColumnSpec kColumns[] = {
    {2026, LVCFMT_CENTER, 97}, {0, LVCFMT_CENTER, 36}, {2027, LVCFMT_LEFT, 135},
    {2028, LVCFMT_LEFT, 135},  {2029, LVCFMT_LEFT, 65}, {2030, LVCFMT_CENTER, 0},
    {0, LVCFMT_CENTER, 44},    {2031, LVCFMT_LEFT, 115}, {2032, LVCFMT_LEFT, 0},
};

// Where the list lies on the page, in dialog units.
constexpr RECT kListPlace{7, 34, 390, 180};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

// Turns a local date and time into a time_t value, with 0 for a year before 1900 or a time mktime
// cannot represent. OnCellInfo leaves the date cell blank for a stored time of 0.
int64_t LocalCalendarTime(const SYSTEMTIME_RECORD& time) {
  if (time.wYear < 1900) return 0;
  struct tm local {};
  // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  local.tm_year = time.wYear - 1900;
  local.tm_mon = time.wMonth - 1;
  local.tm_mday = time.wDay;
  local.tm_hour = time.wHour;
  local.tm_min = time.wMinute;
  local.tm_sec = time.wSecond;
  // A negative value lets mktime find out whether daylight saving time applied on that date; 0
  // would put summer times an hour off.
  local.tm_isdst = -1;
  const time_t value = mktime(&local);
  return value == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(value);
}

BEGIN_MESSAGE_MAP(CMyConnections, CPropertyPage)
  ON_BN_CLICKED(IDC_PROFILE_CONNECT, OnConnect)
  ON_BN_CLICKED(IDC_PROFILE_NEW, OnNewProfile)
  ON_BN_CLICKED(IDC_PROFILE_EDIT, OnEditProfile)
  ON_BN_CLICKED(IDC_PROFILE_DISCONNECT, OnDisconnect)
  ON_BN_CLICKED(IDC_PROFILE_DELETE, OnDeleteProfiles)
  ON_BN_CLICKED(IDC_PROFILE_UP, OnMoveUp)
  ON_BN_CLICKED(IDC_PROFILE_DOWN, OnMoveDown)
  ON_MESSAGE(WM_LIST_GETCELLINFO, OnCellInfo)
  ON_MESSAGE(WM_LIST_CHECKCHANGED, OnCheckChanged)
  ON_NOTIFY(NM_CLICK, IDC_PROFILE_LIST, OnListClick)
  ON_NOTIFY(NM_RCLICK, IDC_PROFILE_LIST, OnListClick)
  ON_NOTIFY(NM_DBLCLK, IDC_PROFILE_LIST, OnListDblClk)
  ON_WM_TIMER()
  ON_MESSAGE(WM_THEMECHANGED, OnThemeChanged)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CMyConnections::CMyConnections() : CPropertyPage(IDD) {
  // The resources are registered before the pictures below are loaded from them.
  RegisterTamsoviewResources();
  RegisterProfilePageResources();
  LoadListPictures(&m_rowImages, ILC_COLOR8);
  m_headerImages.Create(kHeaderImageWidth, kHeaderImageHeight, ILC_MASK, 2, 1);
  // The order of adding fixes the picture numbers that SetUpList puts on the header: antenna 0,
  // lock 1.
  for (UINT id : {IDB_HEADER_ANTENNA, IDB_HEADER_LOCK}) {
    CBitmap bitmap;
    if (bitmap.LoadBitmap(id)) m_headerImages.Add(&bitmap, kHeaderMask);
  }
  m_upImages.Create(kMoveImageWidth, kMoveImageHeight, ILC_MASK, 1, 1);
  m_upImages.Add(AfxLoadIcon(IDI_MOVE_UP));
  m_downImages.Create(kMoveImageWidth, kMoveImageHeight, ILC_MASK, 1, 1);
  m_downImages.Add(AfxLoadIcon(IDI_MOVE_DOWN));
}

CMyConnections::~CMyConnections() = default;

void CMyConnections::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROFILES_HEADING, m_heading);
  DDX_Control(pDX, IDC_PROFILES_INTRO, m_intro);
  DDX_Control(pDX, IDC_PROFILE_DOWN, m_downButton);
  DDX_Control(pDX, IDC_PROFILE_UP, m_upButton);
  DDX_Control(pDX, IDC_PROFILE_ORDER_LABEL, m_orderLabel);
}

BOOL CMyConnections::OnInitDialog() {
  // The base class runs DoDataExchange, which attaches the label and button members; the colours,
  // fonts and button pictures below need them attached.
  CPropertyPage::OnInitDialog();
  CWnd* sheet = GetParent();
  // The page's parent is the property sheet and the sheet's parent the main dialog. The pointer is
  // null when the page stands elsewhere.
  pMainDlg = sheet != nullptr ? dynamic_cast<CUtilityDlg*>(sheet->GetParent()) : nullptr;
  m_themeLibrary.Open(m_hWnd);

  const std::pair<UINT, UINT> texts[] = {
      {IDC_PROFILES_HEADING, IDS_HEADING}, {IDC_PROFILES_INTRO, IDS_INTRO}, {IDC_PROFILE_CONNECT, IDS_CONNECT},
      {IDC_PROFILE_DISCONNECT, IDS_DISCONNECT}, {IDC_PROFILE_NEW, IDS_NEW}, {IDC_PROFILE_EDIT, IDS_EDIT},
      {IDC_PROFILE_DELETE, IDS_DELETE}, {IDC_PROFILE_ORDER_LABEL, IDS_ORDER}};
  for (const auto& [id, text] : texts)
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->SetWindowText(Text(text));
  if (g_nLanguageIndex == kLanguageDutch) {
    if (CWnd* disconnect = GetDlgItem(IDC_PROFILE_DISCONNECT)) {
      RECT place;
      disconnect->GetWindowRect(&place);
      ScreenToClient(&place);
      place.right += kDisconnectWidening;
      disconnect->MoveWindow(place);
    }
  }

  m_heading.SetTextColor(kHeadingColour);
  m_intro.SetTextColor(kLabelColour);
  m_orderLabel.SetTextColor(kLabelColour);
  LOGFONTA font;
  // The Connect button's font is the pattern for both page fonts. Clearing the structure first
  // leaves defined values if the button or its font is not there.
  std::memset(&font, 0, sizeof font);
  if (CWnd* connect = GetDlgItem(IDC_PROFILE_CONNECT))
    if (CFont* current = connect->GetFont()) current->GetLogFont(&font);
  std::strncpy(font.lfFaceName, kFace, sizeof font.lfFaceName - 1);
  m_pageFont.CreateFontIndirect(&font);
  // The same description, now bold and with its own height, makes the heading's font; the page
  // font above is already created and is not affected.
  font.lfWeight = FW_BOLD;
  font.lfHeight = kHeadingHeight;
  m_headingFont.CreateFontIndirect(&font);
  m_heading.SetFont(&m_headingFont);
  for (UINT id : {IDC_PROFILE_CONNECT, IDC_PROFILE_NEW, IDC_PROFILE_EDIT, IDC_PROFILE_DISCONNECT, IDC_PROFILE_DELETE,
                  IDC_PROFILES_INTRO, IDC_PROFILE_ORDER_LABEL})
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->SetFont(&m_pageFont);

  EnableButtons({{IDC_PROFILE_CONNECT, FALSE}, {IDC_PROFILE_DISCONNECT, FALSE}, {IDC_PROFILE_EDIT, FALSE},
                 {IDC_PROFILE_DELETE, FALSE}});
  bConnected = 0;
  // The list takes the theme library and the page font, so both are prepared before this call.
  SetUpList();
  SetUpMoveButtons();
  // Set last: UpdateConnectButtons and OnAdapterRemoved use the list without testing its window
  // and rely on this flag to know that it exists.
  bInitialised = 1;
  return TRUE;
}

void CMyConnections::SetUpList() {
  RECT place = kListPlace;
  MapDialogRect(&place);
  // LVS_OWNERDATA makes the list hold no cells of its own. It knows only a row count, and the page
  // answers for each cell in OnCellInfo, so the count has to be set again whenever the size of
  // rows changes.
  m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                place, this, IDC_PROFILE_LIST);
  m_list.Impl().SetThemeLibrary(&m_themeLibrary);
  m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_SUBITEMIMAGES);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    CString heading;
    if (kColumns[i].textId != 0) heading.LoadString(kColumns[i].textId);
    m_list.InsertColumn(i, heading, kColumns[i].format, kColumns[i].width);
  }
  m_list.SetImageList(&m_rowImages, LVSIL_SMALL);
  CListCtrlExImpl& list = m_list.Impl();
  list.SetSortColumnShading(FALSE, 0);
  // Hidden columns keep their logical numbers, but the shown numbers after them move down: with
  // security (5) hidden, the type column (6) is shown as 5. Code that gets a column from the list
  // must therefore convert it with GetLogicalColumn.
  for (int hidden : {kSecurityColumn, kBssidColumn}) {
    list.SetColumnHideable(hidden, TRUE);
    list.ShowColumn(hidden, FALSE);
  }
  if (CHeaderCtrl* header = m_list.GetHeaderCtrl()) {
    header->SetImageList(&m_headerImages);
    header->SetFont(&m_pageFont, TRUE);
    // A disabled header takes no mouse input, so the user cannot drag or click its columns.
    header->EnableWindow(FALSE);
    // The pictures go on the header items of their columns; a column out of
    // view has no header item.
    for (auto [column, image] : {std::pair{kConnectedColumn, 0}, std::pair{kSecurityColumn, 1}}) {
      // Security was hidden above, so in this pass only the antenna is set and the lock is
      // skipped.
      if (!list.m_columns[static_cast<size_t>(column)]->shown) continue;
      const int shown = list.GetShownIndex(column);
      HDITEM item{};
      item.mask = HDI_FORMAT | HDI_IMAGE;
      item.fmt = HDF_IMAGE | HDF_CENTER;
      item.iImage = image;
      header->SetItem(shown, &item);
    }
  }
  m_list.SetItemCount(static_cast<int>(rows.size()));
}

void CMyConnections::SetUpMoveButtons() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionEx(&version);
  // True for versions 5.1 and 5.2 only. Windows 2000 (5.0) and versions from 6 on get a plain icon
  // instead of an image list.
  const bool xpButtons = version.dwMajorVersion == 5 && version.dwMinorVersion >= 1;
  for (auto [button, images, icon] : {std::tuple{&m_upButton, &m_upImages, IDI_MOVE_UP},
                                      std::tuple{&m_downButton, &m_downImages, IDI_MOVE_DOWN}}) {
    if (button->m_hWnd == nullptr) continue;
    if (xpButtons) {
      BUTTON_IMAGELIST list{};
      list.himl = images->GetSafeHandle();
      list.uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
      // The button refers to the image list without owning it, so the list is a member that lasts
      // as long as the page.
      button->SetImageList(&list);
    } else {
      button->SetIcon(AfxLoadIcon(icon));
    }
  }
}

BOOL CMyConnections::OnSetActive() {
  if (bAdapterPresent) {
    // The refresh is left to a timer message, so activation finishes first and the list is filled
    // once the message loop runs again. OnTimer then starts the periodic refresh.
    SetTimer(kProfileRefreshNowTimer, 0);
    const int count = m_list.m_hWnd != nullptr ? m_list.GetItemCount() : 0;
    // While the lock is on, the whole list is selected and disabled together with the page's
    // buttons. Without it the selection is cleared, so Edit and Delete start disabled and
    // UpdateConnectButtons finds no single row to connect to.
    if (bZeroConfigLock) {
      for (int i = 0; i < count; ++i) m_list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
      if (m_list.m_hWnd != nullptr) m_list.EnableWindow(FALSE);
      EnableButtons({{IDC_PROFILE_UP, FALSE}, {IDC_PROFILE_DOWN, FALSE}, {IDC_PROFILE_NEW, FALSE},
                     {IDC_PROFILE_CONNECT, FALSE}, {IDC_PROFILE_EDIT, FALSE}, {IDC_PROFILE_DELETE, FALSE},
                     {IDC_PROFILE_DISCONNECT, FALSE}});
    } else {
      for (int i = 0; i < count; ++i) m_list.SetItemState(i, 0, LVIS_SELECTED);
      if (m_list.m_hWnd != nullptr) m_list.EnableWindow(TRUE);
      EnableButtons({{IDC_PROFILE_UP, TRUE}, {IDC_PROFILE_DOWN, TRUE}, {IDC_PROFILE_NEW, TRUE},
                     {IDC_PROFILE_EDIT, FALSE}, {IDC_PROFILE_DELETE, FALSE}});
      UpdateConnectButtons();
    }
  } else {
    // Without an adapter no timer is started. The rows and the list's count go to zero together,
    // so the list does not ask for rows that are gone.
    rows.clear();
    if (m_list.m_hWnd != nullptr) m_list.SetItemCount(0);
    EnableButtons({{IDC_PROFILE_NEW, FALSE}, {IDC_PROFILE_CONNECT, FALSE}, {IDC_PROFILE_EDIT, FALSE},
                   {IDC_PROFILE_DELETE, FALSE}, {IDC_PROFILE_DISCONNECT, FALSE}});
  }
  return CPropertyPage::OnSetActive();
}

BOOL CMyConnections::OnKillActive() {
  KillTimer(kProfileRefreshTimer);
  return CPropertyPage::OnKillActive();
}

void CMyConnections::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kProfileRefreshNowTimer) {
    // Windows timers repeat until killed, so the immediate one is stopped at once and serves a
    // single refresh before the periodic timer takes over.
    KillTimer(nIDEvent);
    RefreshProfileList();
    UpdateConnectButtons();
    SetTimer(kProfileRefreshTimer, kProfileRefreshPeriodMs);
  } else if (nIDEvent == kProfileRefreshTimer) {
    RefreshProfileList();
    UpdateConnectButtons();
  }
}

// The page paints its own face (the erased background in the dialog
// colour), as the sheet's other pages do, so its labels stand on it.
void CMyConnections::OnPaint() { CPaintDC dc(this); }

LRESULT CMyConnections::OnThemeChanged(WPARAM, LPARAM) {
  // Theme handles go stale when the desktop's theme changes and have to be opened again for this
  // window.
  m_themeLibrary.Reopen(m_hWnd);
  return 1;
}

// Only records the state. The list and most buttons follow at the next OnSetActive, Connect and
// Disconnect already at the next UpdateConnectButtons.
void CMyConnections::SetZeroConfigActive(BOOL active) { bZeroConfigLock = active != FALSE ? 1 : 0; }

void CMyConnections::OnAdapterArrived() {
  bAdapterPresent = 1;
  NetworkEntry* entry = nullptr;
  bConnected = GetConnectionState(&entry);
  // A page out of view needs no refresh now, because OnSetActive starts one when the page is next
  // shown.
  if (bInitialised && m_hWnd != nullptr && IsWindowVisible()) {
    SetTimer(kProfileRefreshNowTimer, 0);
    EnableButtons({{IDC_PROFILE_NEW, TRUE}});
  }
  // The entry was fetched only along with the connection state; it is released here on every path.
  FreeConnection(entry);
}

void CMyConnections::OnAdapterRemoved() {
  bAdapterPresent = 0;
  bConnected = 0;
  bFirstLoad = 1;
  rows.clear();
  // The adapter may go before the page was ever shown. The state above is reset even then, but the
  // list does not exist yet.
  if (!bInitialised) return;
  m_list.SetItemCount(0);
  if (m_hWnd != nullptr && IsWindowVisible()) {
    KillTimer(kProfileRefreshTimer);
    EnableButtons({{IDC_PROFILE_NEW, FALSE}, {IDC_PROFILE_CONNECT, FALSE}, {IDC_PROFILE_EDIT, FALSE},
                   {IDC_PROFILE_DELETE, FALSE}, {IDC_PROFILE_DISCONNECT, FALSE}});
  }
}

// Does nothing before the page has a window and skips ids without a control, so callers need not
// test for either. Buttons not named in the list keep their state.
void CMyConnections::EnableButtons(std::initializer_list<std::pair<UINT, BOOL>> states) {
  if (m_hWnd == nullptr) return;
  for (const auto& [id, enable] : states)
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(enable);
}

std::vector<int> CMyConnections::SelectedRows() {
  std::vector<int> selected;
  if (m_list.m_hWnd == nullptr) return selected;
  for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED)) {
    // The list's count can be ahead of rows for a moment, so a selected number past the end is
    // dropped. Callers can index rows with the result, which is in ascending order.
    if (i < static_cast<int>(rows.size())) selected.push_back(i);
  }
  return selected;
}

void CMyConnections::UpdateConnectButtons() {
  if (!bInitialised) return;
  if (bZeroConfigLock) {
    EnableButtons({{IDC_PROFILE_DISCONNECT, FALSE}, {IDC_PROFILE_CONNECT, FALSE}});
    return;
  }
  // Connect needs exactly one selected row, while Disconnect depends on the connection alone,
  // whatever is selected.
  const BOOL oneSelected = m_list.GetSelectedCount() == 1 ? TRUE : FALSE;
  EnableButtons({{IDC_PROFILE_DISCONNECT, bConnected ? TRUE : FALSE}, {IDC_PROFILE_CONNECT, oneSelected}});
}

void CMyConnections::OnListClick(NMHDR*, LRESULT* result) {
  *result = 0;
  const int selected = m_list.GetSelectedCount();
  // An empty selection leaves Disconnect as it was, since it does not act on a row. With one row
  // every command on it is open; with three selected, say, Delete is the only one of the five
  // left.
  if (selected == 0) {
    EnableButtons({{IDC_PROFILE_CONNECT, FALSE}, {IDC_PROFILE_EDIT, FALSE}, {IDC_PROFILE_DELETE, FALSE}});
    if (!bZeroConfigLock && bAdapterPresent) EnableButtons({{IDC_PROFILE_NEW, TRUE}});
  } else if (selected == 1 && !bZeroConfigLock) {
    EnableButtons({{IDC_PROFILE_CONNECT, TRUE}, {IDC_PROFILE_NEW, TRUE}, {IDC_PROFILE_EDIT, TRUE},
                   {IDC_PROFILE_DELETE, TRUE}});
    if (bConnected) EnableButtons({{IDC_PROFILE_DISCONNECT, TRUE}});
  } else {
    EnableButtons({{IDC_PROFILE_CONNECT, FALSE}, {IDC_PROFILE_DISCONNECT, FALSE}, {IDC_PROFILE_NEW, FALSE},
                   {IDC_PROFILE_EDIT, FALSE}, {IDC_PROFILE_DELETE, TRUE}});
  }
}

void CMyConnections::OnListDblClk(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* activate = reinterpret_cast<NMITEMACTIVATE*>(header);
  // iSubItem counts shown columns, so it is converted before the comparison. Double clicks in the
  // check box column are left out, as clicks there change the automatic connection and should not
  // also connect.
  const int column = m_list.Impl().GetLogicalColumn(activate->iSubItem);
  if (column != kAutoColumn && !bZeroConfigLock && m_list.GetSelectedCount() == 1) OnConnect();
}

LRESULT CMyConnections::OnCheckChanged(WPARAM, LPARAM lParam) {
  const auto* notice = reinterpret_cast<const CellCheckNotify*>(lParam);
  if (notice == nullptr || !notice->m_bOnCheckBox) return 0;
  // The row comes from the list's hit test, which may run behind the rows.
  if (notice->m_nRow < 0 || notice->m_nRow >= static_cast<int>(rows.size())) return 0;
  ConnectionRow& row = rows[static_cast<size_t>(notice->m_nRow)];
  // The check mark lives in the row, not in the list: the flag is turned here, the repaint makes
  // the list ask OnCellInfo for the new state, and StoreAutoConnect gets the value already turned.
  row.bAutoConnect = row.bAutoConnect ? 0 : 1;
  m_list.Impl().InvalidateCheckBoxes(notice->m_nRow, notice->m_nRow, notice->m_nColumn, FALSE);
  StoreAutoConnect(static_cast<size_t>(notice->m_nRow), row.bAutoConnect);
  return 0;
}

LRESULT CMyConnections::OnCellInfo(WPARAM, LPARAM lParam) {
  auto* info = reinterpret_cast<ListCellInfo*>(lParam);
  const int rowIndex = info->GetRow();
  // The list may still ask for rows that have just been removed; such a cell is left as the list
  // prepared it.
  if (rowIndex < 0 || rowIndex >= static_cast<int>(rows.size())) return 0;
  const ConnectionRow& row = rows[static_cast<size_t>(rowIndex)];
  // The list asks by shown column; the table below is by logical column.
  const int column = m_list.m_hWnd != nullptr ? m_list.Impl().GetLogicalColumn(info->GetColumn()) : info->GetColumn();
  auto image = [&](int number, bool centred) {
    info->m_nImage = number;
    info->m_bCenterImage = centred;
    info->m_bImageNoHighlight = false;
  };
  auto grey = [&] {
    info->m_strFaceName = kFace;
    info->m_crText = kGreyText;
  };
  switch (column) {
    case kAutoColumn:
      info->m_bCheckBox = true;
      info->m_bCenterCheckBox = true;
      info->m_nCheckState = DFCS_BUTTONCHECK | (row.bAutoConnect ? DFCS_CHECKED : 0);
      break;
    case kConnectedColumn:
      if (row.bConnected) image(kImageConnected, true);
      break;
    case kNameColumn:
      info->m_strText = row.strProfileName.c_str();
      info->m_strFaceName = kFace;
      info->m_bItalic = true;
      break;
    case kSsidColumn:
      info->m_strText = row.strSsid.c_str();
      grey();
      break;
    case kDateColumn:
      if (row.tLastConnected != 0) {
        const time_t when = static_cast<time_t>(row.tLastConnected);
        struct tm local {};
        char text[32] = {};
        // Gives, for example, 03/05/24 for 5 March 2024. The buffer starts zeroed, so a time that
        // cannot be converted shows as an empty cell.
        if (localtime_r(&when, &local) != nullptr) std::strftime(text, sizeof text, "%m/%d/%y", &local);
        info->m_strText = text;
      }
      grey();
      break;
    case kSecurityColumn:
      // No encryption shows a dash instead of a picture; otherwise encryption and authentication
      // together choose the picture.
      if (row.nEncryption == 0) info->m_strText = "-";
      else image(SecurityPicture(row.nEncryption, row.nAuthMode), true);
      break;
    case kTypeColumn:
      // Network type 1 is ad hoc and any other value counts as infrastructure. The picture and the
      // text use the same test and must be changed together.
      image(row.nNetworkType == 1 ? kImageAdhoc : kImageInfrastructure, false);
      info->m_strText = Text(row.nNetworkType == 1 ? IDS_TYPE_ADHOC : IDS_TYPE_INFRASTRUCTURE);
      grey();
      break;
    case kAccessPointColumn:
    case kBssidColumn:
      info->m_strText = row.szBssid;
      break;
    default:
      break;
  }
  return 0;
}
