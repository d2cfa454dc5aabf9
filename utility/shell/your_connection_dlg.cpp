// The status page's construction, initialisation and messages of its lower
// half, the network list; see your_connection_dlg.h.
#include "utility/shell/your_connection_dlg.h"

#include <cstring>

#include "platform/afx/cstring.h"
#include "platform/afx/private_messages.h"
#include "utility/shell/utility_globals.h"

namespace {

// The signal list: 43 x 15 pictures on magenta, the mask colour.
constexpr int kSignalImageWidth = 43;
constexpr int kSignalImageHeight = 15;
// Red and blue are equal here, so the value is the same magenta in either byte order.
constexpr COLORREF kSignalMask = 0xFF00FF;
// Position in this table is the image index: IDB_CONNECTED_MARK is 0, IDB_SIGNAL_1 to IDB_SIGNAL_5
// are 1 to 5, and the first IDB_LOCK is 6. Inserting an entry shifts the index of those after it.
// The 13 entries match the initial size given to m_signalImages.Create.
constexpr UINT kSignalBitmaps[] = {IDB_CONNECTED_MARK, IDB_SIGNAL_1, IDB_SIGNAL_2, IDB_SIGNAL_3, IDB_SIGNAL_4,
                                   IDB_SIGNAL_5,       IDB_LOCK,     IDB_ADHOC,    IDB_INFRASTRUCTURE,
                                   IDB_LOCK,           IDB_LOCK,     IDB_LOCK,     IDB_LOCK};

struct ColumnSpec {
  UINT textId;  // 0: an empty header
  int width;
  int format;
};
// An entry's position is its column number, which SetUpNetworkList also uses as a bare number: 4
// for the bitmap column, 6 and 7 for the hideable ones. Reordering the table means changing those
// too.
constexpr ColumnSpec kColumns[] = {
    {0, 36, LVCFMT_CENTER},    {2009, 145, LVCFMT_LEFT}, {2010, 140, LVCFMT_CENTER}, {2011, 78, LVCFMT_CENTER},
    {0, 42, LVCFMT_CENTER},    {2012, 90, LVCFMT_CENTER}, {2013, 120, LVCFMT_LEFT}, {2019, 120, LVCFMT_LEFT},
};

// Where the list lies on the page, in dialog units.
constexpr RECT kListPlace{7, 92, 420, 204};

constexpr UINT IDS_CONNECT = 2006;
constexpr UINT IDS_REFRESH = 2008;

}  // namespace

BEGIN_MESSAGE_MAP(CYourConnectionDlg, CPropertyPage)
  ON_MESSAGE(WM_SCAN_RESULT, OnScanResult)
  ON_MESSAGE(WM_LIST_GETCELLINFO, OnGetCellInfo)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_NETWORK_LIST, OnColumnClick)
  ON_NOTIFY(NM_CLICK, IDC_NETWORK_LIST, OnListClick)
  ON_NOTIFY(NM_RCLICK, IDC_NETWORK_LIST, OnListClick)
  ON_BN_CLICKED(IDC_REFRESH, OnRefreshButton)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CYourConnectionDlg::CYourConnectionDlg() : CPropertyPage(IDD) {
  // The sort key is a global, so constructing a page puts the order back to key 1, not reversed.
  NetworkSortKey = 1;
  RegisterTamsoviewResources();
  m_signalImages.Create(kSignalImageWidth, kSignalImageHeight, ILC_COLOR24 | ILC_MASK, 13, 1);
  for (UINT id : kSignalBitmaps) {
    CBitmap bitmap;
    if (bitmap.LoadBitmap(id)) m_signalImages.Add(&bitmap, kSignalMask);
  }
}

CYourConnectionDlg::~CYourConnectionDlg() {
  // Destroying a std::thread that is still joinable ends the program, so a finished worker has to
  // be joined here as well.
  if (m_scanWorker.joinable()) m_scanWorker.join();
}

BOOL CYourConnectionDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (auto [id, text] : {std::pair{IDC_CONNECT, IDS_CONNECT}, std::pair{IDC_REFRESH, IDS_REFRESH}}) {
    CString label;
    label.LoadString(text);
    if (CWnd* button = GetDlgItem(static_cast<int>(id))) button->SetWindowText(label);
  }
  if (CWnd* connect = GetDlgItem(IDC_CONNECT)) connect->EnableWindow(FALSE);
  SetUpNetworkList();
  return TRUE;
}

void CYourConnectionDlg::SetUpNetworkList() {
  // MapDialogRect converts in place, hence the copy of the constant. With a base unit 6 pixels
  // wide, the right edge 420 becomes 420 * 6 / 4 = 630.
  RECT place = kListPlace;
  MapDialogRect(&place);
  // With LVS_OWNERDATA the control holds a row count but no row contents, so SetItemCount has to
  // follow a change in the size of m_networkRows.
  m_networkList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                           LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                       place, this, IDC_NETWORK_LIST);
  m_networkList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  m_networkList.SetImageList(&m_signalImages, LVSIL_SMALL);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    CString heading;
    if (kColumns[i].textId != 0) heading.LoadString(kColumns[i].textId);
    m_networkList.InsertColumn(i, heading, kColumns[i].format, kColumns[i].width);
  }
  CListCtrlExImpl& list = m_networkList.Impl();
  list.SetColumnHideable(6, TRUE);
  list.SetColumnHideable(7, TRUE);
  // The header in the page's plain Tahoma.
  LOGFONTA font;
  std::memset(&font, 0, sizeof font);
  // Without a current font the zeroed record stands, and height 0 asks for the default size.
  if (CFont* current = GetFont()) current->GetLogFont(&font);
  font.lfWeight = FW_NORMAL;
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  // The header uses the font without owning it, so it lives in a member; the old one is released
  // first so that a second initialisation can create it again.
  m_plainFont.DeleteObject();
  m_plainFont.CreateFontIndirect(&font);
  if (CHeaderCtrl* header = m_networkList.GetHeaderCtrl()) header->SetFont(&m_plainFont, TRUE);
  list.m_nNoSortColumn = 0;
  list.m_nBitmapColumn = 4;
  list.SetSortArrows(TRUE, 0);
  list.SetSortColumnShading(TRUE, 0);
  list.SetSortColumn(+2);
  ShowNetworkColumns();
  m_networkList.SetItemCount(static_cast<int>(m_networkRows.size()));
}

BOOL CYourConnectionDlg::OnSetActive() {
  ShowNetworkColumns();
  return CPropertyPage::OnSetActive();
}

void CYourConnectionDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kScanNowTimer) {
    // A Windows timer repeats until killed. Killing it before the scan keeps it from firing again
    // if the scan runs on this thread and takes long.
    KillTimer(nIDEvent);
    OnScanNowTimer();
  }
}

void CYourConnectionDlg::OnDestroy() {
  // Wait while the window still exists, because the worker uses this page's members and the wait
  // keeps dispatching messages.
  WaitForScan();
  CPropertyPage::OnDestroy();
}
