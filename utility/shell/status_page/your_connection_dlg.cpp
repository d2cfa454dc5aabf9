// The status page's construction, set-up (texts, fonts, layout by
// language, the network list, the tooltips, the animation), painting and
// message map; see your_connection_dlg.h.
#include "utility/shell/status_page/your_connection_dlg.h"

#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/dialogs/dialog.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/resources/resources.h"
#include "utility/shell/controls/rich_tooltip_ctrl.h"
#include "utility/shell/controls/theme_library.h"
#include "platform/win32/resources/binary_resources.h"
#include "utility/shell/app/list_pictures.h"
#include "utility/shell/app/utility_globals.h"

namespace {

// Builds the status page's window and draws its fixed parts. The dialog set-up binds the controls,
// then sets texts before fonts, and then makes the network list, the tooltips and the animation as
// children of the page. Painting and the tooltips read the connection state kept in the members,
// so they show what the last update left there. Activation starts a reachability check, and
// destruction waits for both workers before the window goes.
struct ColumnSpec {
  UINT textId;  // 0: an empty header
  int width;
  int format;
};
constexpr ColumnSpec kColumns[] = {
    {0, 36, LVCFMT_CENTER},    {2009, 145, LVCFMT_LEFT}, {2010, 140, LVCFMT_CENTER}, {2011, 78, LVCFMT_CENTER},
    {0, 42, LVCFMT_CENTER},    {2012, 90, LVCFMT_CENTER}, {2013, 120, LVCFMT_LEFT}, {2019, 120, LVCFMT_LEFT},
};

// Where the list lies on the page, in dialog units.
constexpr RECT kListPlace{7, 118, 420, 204};

// The texts of the page's controls (string ids of the language module).
constexpr std::pair<UINT, UINT> kTexts[] = {
    {1189, 2004}, {1190, 2005}, {1007, 2006}, {1046, 2007}, {1048, 2008}, {1049, 2015}, {1050, 2020},
    {1105, 2016}, {1106, 2017}, {1053, 2291}, {1054, 2292}, {1239, 2288}, {1243, 2299},
};

// The header pictures stand on white.
constexpr COLORREF kHeaderGround = 0xFFFFFF;
constexpr UINT IDS_ADDRESS_TIP = 2203;
constexpr UINT IDS_CONNECTION_TIP = 2204;
constexpr UINT IDS_CAPTION_COMPUTER = 2283;
constexpr UINT IDS_CAPTION_ACCESS_POINT = 2091;
constexpr UINT IDS_CAPTION_INTERNET = 2284;
constexpr UINT IDS_CAPTION_SIGNAL = 2300;
constexpr UINT IDS_CAPTION_SECURED = 2286;

constexpr int kAnimationId = 0xFFFF;
constexpr BYTE kAntialiasedQuality = 4;  // ANTIALIASED_QUALITY
// In client pixels, unlike the list's place, which is converted from dialog units; the picture
// made here is 32 by 32.
constexpr POINT kAnimationPlace{680, 25};
// The tooltips follow the mouse over the diagram's computer and access point.
constexpr RECT kTooltipArea{200, 60, 400, 122};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A Tahoma of the weight (and height, 0: the source's) made from a control's font.
void MakeTahoma(CFont& font, CWnd* source, LONG weight, LONG height = 0) {
  LOGFONTA log;
  // Zeroed so that a missing control, or one without a font of its own, still gives a usable
  // description with default size and style.
  std::memset(&log, 0, sizeof log);
  if (source != nullptr) {
    if (CFont* current = source->GetFont()) current->GetLogFont(&log);
  }
  log.lfWeight = weight;
  if (height != 0) log.lfHeight = height;
  // strncpy fills the rest of the field with zeros, so nothing of a longer source face name stays
  // behind "Tahoma".
  std::strncpy(log.lfFaceName, "Tahoma", sizeof log.lfFaceName - 1);
  // Releases a font the object may already hold before a new one is made in it.
  font.DeleteObject();
  font.CreateFontIndirect(&log);
}

}  // namespace

BEGIN_MESSAGE_MAP(CYourConnectionDlg, CPropertyPage)
  ON_MESSAGE(WM_SCAN_RESULT, OnScanResult)
  ON_MESSAGE(WM_LIST_GETCELLINFO, OnGetCellInfo)
  ON_MESSAGE(WM_LINK_CLICKED, OnLinkClicked)
  ON_MESSAGE(WM_STATUS_PROBED, OnStatusProbed)
  ON_MESSAGE(WM_RECHECK_CONNECTION, OnRecheckConnection)
  ON_MESSAGE(WM_START_STATUS_CHECK, OnStartStatusCheck)
  ON_NOTIFY(LVN_COLUMNCLICK, IDC_NETWORK_LIST, OnColumnClick)
  ON_NOTIFY(NM_CLICK, IDC_NETWORK_LIST, OnListClick)
  ON_NOTIFY(NM_RCLICK, IDC_NETWORK_LIST, OnListClick)
  ON_NOTIFY(NM_DBLCLK, IDC_NETWORK_LIST, OnListDblClk)
  ON_BN_CLICKED(IDC_REFRESH, OnRefreshButton)
  ON_BN_CLICKED(IDC_CONNECT, OnConnect)
  ON_BN_CLICKED(IDC_DISCONNECT, OnDisconnectButton)
  ON_STN_DBLCLK(1132, OnInternetDblClk)
  ON_STN_DBLCLK(1130, OnRouterDblClk)
  ON_WM_MOUSEMOVE()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CYourConnectionDlg::CYourConnectionDlg() : CPropertyPage(IDD) {
  // The sort key is a global, so constructing a page puts it back to column 1, not reversed.
  NetworkSortKey = 1;
  RegisterTamsoviewResources();
  LoadListPictures(&m_signalImages, ILC_COLOR24);
  // The header pictures of the connected and the security columns, their
  // white ground in the header's face colour. (The header's image list is
  // the list's sort arrows.)
  const COLORMAP toFace{kHeaderGround, GetSysColor(COLOR_BTNFACE)};
  m_headerAntenna.Attach(CreateMappedBitmap(nullptr, IDB_HEADER_ANTENNA, 0, &toFace, 1));
  m_headerLock.Attach(CreateMappedBitmap(nullptr, IDB_HEADER_LOCK, 0, &toFace, 1));
}

CYourConnectionDlg::~CYourConnectionDlg() {
  // A page deleted while its window still stands has not waited in
  // OnDestroy: its workers may be sending to this thread right now, so it
  // keeps dispatching while it waits for them.
  WaitForScan();
  // The worker must be joined before the members are destroyed: a std::thread that is still
  // joinable when it is destroyed ends the program.
  JoinStatusWorker();
}

// Binds the picture and text members to their controls. Calls on these members, such as the text
// colours and the computer picture in OnInitDialog, must come after this exchange.
void CYourConnectionDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, 1242, m_antenna);
  DDX_Control(pDX, 1161, m_signal);
  DDX_Control(pDX, 1162, m_lock);
  DDX_Control(pDX, 1128, m_computer);
  DDX_Control(pDX, 1129, m_linkToRouter);
  DDX_Control(pDX, 1130, m_router);
  DDX_Control(pDX, 1131, m_linkToInternet);
  DDX_Control(pDX, 1132, m_internet);
  DDX_Control(pDX, 1244, m_zeroConfigPicture);
  DDX_Control(pDX, 1047, m_clock);
  DDX_Control(pDX, 1049, m_hint);
  DDX_Control(pDX, 1050, m_networksFound);
  DDX_Control(pDX, 1053, m_previousTip);
  DDX_Control(pDX, 1054, m_nextTip);
}

BOOL CYourConnectionDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  UpdateData(FALSE);
  std::memset(&m_OsVersion, 0, sizeof m_OsVersion);
  // GetVersionEx fails unless the structure's size is filled in first.
  m_OsVersion.dwOSVersionInfoSize = sizeof m_OsVersion;
  GetVersionEx(&m_OsVersion);
  CWnd* sheet = GetParent();
  // The page's parent is the property sheet and the sheet's parent is taken as the main window;
  // without a sheet the pointer stays null.
  m_pMainWnd = sheet != nullptr ? sheet->GetParent() : nullptr;
  InitTexts();
  for (CMyStatic* text : {&m_clock, &m_hint, &m_networksFound}) text->SetTextColor(0x5A5A5A);
  InitFonts();
  // Both buttons start disabled, because no connection has been read yet and no network is
  // selected.
  EnableItem(IDC_CONNECT, FALSE);
  EnableItem(IDC_DISCONNECT, FALSE);
  m_bConnected = 0;
  SetUpNetworkList();
  CreateToolTips();
  CreateAnimation();
  SetPicture(m_computer, g_bPcmciaDisabled ? IDB_DIAGRAM_DESKTOP : IDB_DIAGRAM_NOTEBOOK);
  return TRUE;
}

void CYourConnectionDlg::InitTexts() {
  for (auto [id, text] : kTexts) SetItemText(id, Text(text).str());
  ShowItem(1239, SW_HIDE);
  ShowItem(1243, SW_HIDE);
  ShowDiagramControls(SW_HIDE);
  // Longer texts of some languages need more room.
  auto shift = [this](UINT id, int dx, int dy, int dw, int dh) {
    // Moves and resizes a control relative to where it lies now. GetWindowRect answers in screen
    // coordinates while MoveWindow expects the page's client coordinates, hence the conversion; a
    // control that does not exist is passed over.
    CWnd* item = GetDlgItem(static_cast<int>(id));
    if (item == nullptr) return;
    RECT place;
    item->GetWindowRect(&place);
    ScreenToClient(&place);
    item->MoveWindow(place.left + dx, place.top + dy, place.right - place.left + dw, place.bottom - place.top + dh);
  };
  // Moving left by 25 and widening by 25 keeps the right edge in place, so the button grows only
  // to the left.
  if (g_nLanguageIndex == kLanguageGerman) shift(IDC_REFRESH, -25, 0, 25, 0);
  // Five up and eight taller: the button's bottom edge ends three pixels lower.
  if (g_nLanguageIndex == kLanguageDutch) shift(IDC_DISCONNECT, 0, -5, 0, 8);
  if (g_nLanguageIndex == kLanguageItalian) {
    // A negative height asks for the character height rather than the cell height. InitFonts
    // leaves control 1106 alone for Italian, so this smaller font stays.
    MakeTahoma(m_italianTipFont, GetDlgItem(1106), FW_BOLD, -10);
    if (CWnd* text = GetDlgItem(1106)) text->SetFont(&m_italianTipFont);
    shift(1106, 0, -8, 0, 10);
  }
  // The hint grows upwards by three pixels while its bottom edge stays.
  for (int index : {1, 2, 5, 6, 7})
    if (g_nLanguageIndex == index) shift(1049, 0, -3, 0, 3);
}

void CYourConnectionDlg::InitFonts() {
  // The fonts are derived from what the controls have now, so all three are made before the
  // SetFont calls below change those controls.
  MakeTahoma(m_boldFont, GetDlgItem(1105), FW_BOLD);
  MakeTahoma(m_zeroConfigFont, GetDlgItem(1243), 500, 16);
  MakeTahoma(m_plainFont, GetDlgItem(IDC_CONNECT), FW_NORMAL);
  if (CWnd* line = GetDlgItem(1056)) line->SetFont(&m_boldFont);
  if (CWnd* zero = GetDlgItem(1243)) zero->SetFont(&m_zeroConfigFont);
  for (UINT id : {1047u, 1049u, 1050u, 1239u, 1007u, 1046u, 1048u, 1189u, 1190u})
    if (CWnd* item = GetDlgItem(static_cast<int>(id))) item->SetFont(&m_plainFont);
  if (CWnd* heading = GetDlgItem(1105)) heading->SetFont(&m_boldFont);
  // The Italian text already has its own smaller bold font from InitTexts, which this would
  // replace.
  if (g_nLanguageIndex != kLanguageItalian)
    if (CWnd* text = GetDlgItem(1106)) text->SetFont(&m_boldFont);
}

void CYourConnectionDlg::CreateAnimation() {
  RECT place{kAnimationPlace.x, kAnimationPlace.y, kAnimationPlace.x + 32, kAnimationPlace.y + 32};
  // Without WS_VISIBLE the picture starts hidden, and being disabled it lets mouse input go to the
  // page. If the window cannot be made, the page simply has no picture loaded.
  if (!m_animation.CreateEx(0, "", WS_CHILD | WS_DISABLED, place, this, kAnimationId)) return;
  m_animation.Load(MAKEINTRESOURCE(IDR_TIPS_ANIMATION), kAnimationResourceType);
  CThemeLibrary theme;
  theme.Open(m_hWnd);
  m_animation.SetBackground(GetSysColor(theme.m_bThemeOpen != 0 ? COLOR_WINDOW : COLOR_BTNFACE));
}

void CYourConnectionDlg::CreateToolTips() {
  std::memset(&m_AddressInfo, 0, sizeof m_AddressInfo);
  CAdapterNetInfo().GetAddressInfo(&m_AddressInfo);
  // The global pointer is cleared before the tooltip it may point to is deleted, so nobody can
  // reach a deleted control through it.
  g_pTooltipRelayControl = nullptr;
  m_pToolTip.reset();
  // These four languages get the ordinary tooltip control, the others the rich one; both are used
  // through the same base pointer from here on.
  const bool plain = g_nLanguageIndex == kLanguageJapanese || g_nLanguageIndex == kLanguageKorean ||
                     g_nLanguageIndex == kLanguageTraditionalChinese || g_nLanguageIndex == kLanguageSimplifiedChinese;
  if (plain) m_pToolTip = std::make_unique<CToolTipCtrl>();
  else m_pToolTip = std::make_unique<CRichToolTipCtrl>();
  if (!m_pToolTip->Create(this)) {
    // A null pointer is what OnMouseMove tests, so after a failure the page runs on without
    // tooltips, and the relay pointer stays null.
    m_pToolTip.reset();
    return;
  }
  // A maximum width also makes the tooltip break its text into several lines.
  m_pToolTip->SetMaxTipWidth(300);
  g_hTooltipRelayWindow = m_hWnd;
  g_pTooltipRelayControl = m_pToolTip.get();
  CString addresses, connection;
  // The texts start with blank values, five for the addresses and four for the connection;
  // OnMouseMove fills the same templates, so the number and order of the values must agree in both
  // places.
  addresses.Format(Text(IDS_ADDRESS_TIP), "", "", "", "", "");
  connection.Format(Text(IDS_CONNECTION_TIP), "", "", "", "");
  m_pToolTip->AddTool(&m_computer, addresses);
  m_pToolTip->AddTool(&m_router, connection);
  m_pToolTip->Activate(TRUE);
}

void CYourConnectionDlg::OnMouseMove(UINT flags, POINT point) {
  // The texts are rebuilt only while the mouse is inside the area, whose right and bottom edges do
  // not count: x from 200 to 399, y from 60 to 121.
  if (m_pToolTip && point.x >= kTooltipArea.left && point.x < kTooltipArea.right && point.y >= kTooltipArea.top &&
      point.y < kTooltipArea.bottom) {
    const AdapterAddressInfo none{};
    // m_AddressInfo can hold addresses while nothing is connected, as it is read at set-up; a
    // zeroed structure then leaves the address fields blank.
    const AdapterAddressInfo& info = m_bConnected ? m_AddressInfo : none;
    CString addresses, connection;
    addresses.Format(Text(IDS_ADDRESS_TIP), info.szIpAddress, info.szSubnetMask, info.szGateway,
                     info.szDnsServer, info.szMacAddress);
    connection.Format(Text(IDS_CONNECTION_TIP), m_strSsid, m_strBssid, m_strSecurity,
                      m_strConnectionKind);
    m_pToolTip->UpdateTipText(addresses, &m_computer);
    m_pToolTip->UpdateTipText(connection, &m_router);
  }
  (void)flags;
  Default();
}

BOOL CYourConnectionDlg::OnEraseBkgnd(CDC* dc) {
  // The default erasing comes first, since it covers the whole page and would wipe out the white
  // panel drawn after it.
  Default();
  const RECT area{23, 36, 556, 158};
  dc->FillSolidRect(&area, 0xFFFFFF);
  CBrush frame(0xC0C0C0);
  dc->FrameRect(&area, &frame);
  // TRUE tells Windows that the background is done.
  return TRUE;
}

void CYourConnectionDlg::OnPaint() {
  // Made before the early return on purpose: its construction validates the window's update
  // region, and without that Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  if (m_bZeroConfig) return;
  CPen rule(PS_SOLID, 1, 0xAFAFAF);
  CPen* oldPen = dc.SelectObject(&rule);
  dc.MoveTo(563, 50);
  dc.LineTo(715, 50);
  // The old pen goes back first, because a GDI object cannot be deleted properly while it is
  // selected, and the local pen is destroyed before the device context.
  dc.SelectObject(oldPen);
  LOGFONTA log;
  std::memset(&log, 0, sizeof log);
  log.lfHeight = 13;
  log.lfWeight = 500;
  log.lfQuality = kAntialiasedQuality;
  std::strncpy(log.lfFaceName, "Tahoma", sizeof log.lfFaceName - 1);
  CFont font;
  font.CreateFontIndirect(&log);
  CFont* oldFont = dc.SelectObject(&font);
  // The captions keep the background already painted beneath them.
  dc.SetBkMode(TRANSPARENT);
  auto caption = [&](const std::string& text, RECT place, UINT format) { dc.DrawText(text, &place, format); };
  caption(Text(IDS_CAPTION_COMPUTER).str(), RECT{200, 118, 300, 132}, DT_CENTER | DT_SINGLELINE);
  // In an ad hoc network there is no access point, so the network's own name stands here and the
  // Internet caption below is left out.
  caption(m_bAdhoc ? m_strSsid : std::string(Text(IDS_CAPTION_ACCESS_POINT).str()), RECT{368, 118, 420, 132},
          DT_SINGLELINE);
  if (!m_bAdhoc) {
    // The Japanese caption gets 16 more pixels on the left, 77 wide instead of 61, with the same
    // right edge.
    const RECT place = g_nLanguageIndex == kLanguageJapanese ? RECT{478, 118, 555, 132} : RECT{494, 118, 555, 132};
    caption(Text(IDS_CAPTION_INTERNET).str(), place, DT_CENTER | DT_SINGLELINE);
  }
  // A level of -1 means there is no signal to show, so its caption is left out too.
  if (m_nSignalLevel != -1) caption(Text(IDS_CAPTION_SIGNAL).str(), RECT{36, 118, 130, 132}, DT_SINGLELINE);
  if (m_bSecured) caption(Text(IDS_CAPTION_SECURED).str(), RECT{140, 118, 190, 132}, DT_CENTER | DT_SINGLELINE);
  dc.SelectObject(oldFont);
}

void CYourConnectionDlg::SetUpNetworkList() {
  RECT place = kListPlace;
  // Turns dialog units into pixels by the page's font, so the list scales with the other controls
  // of the template.
  MapDialogRect(&place);
  // With LVS_OWNERDATA the control stores no rows, only their number; the contents stay in
  // m_networkRows, so the count must be set again whenever rows come or go.
  m_networkList.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                           LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                       place, this, IDC_NETWORK_LIST);
  // LVS_EX_SUBITEMIMAGES allows pictures in columns other than the first.
  m_networkList.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
  m_networkList.SetImageList(&m_signalImages, LVSIL_SMALL);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    CString heading;
    // Columns 0 and 4 have no text and keep an empty heading; they get their pictures at the end
    // of this set-up.
    if (kColumns[i].textId != 0) heading.LoadString(kColumns[i].textId);
    m_networkList.InsertColumn(i, heading, kColumns[i].format, kColumns[i].width);
  }
  CListCtrlExImpl& list = m_networkList.Impl();
  list.SetColumnHideable(6, TRUE);
  list.SetColumnHideable(7, TRUE);
  // The header in the page's plain Tahoma.
  LOGFONTA font;
  std::memset(&font, 0, sizeof font);
  if (CFont* current = GetFont()) current->GetLogFont(&font);
  font.lfWeight = FW_NORMAL;
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  m_plainFont.DeleteObject();
  m_plainFont.CreateFontIndirect(&font);
  if (CHeaderCtrl* header = m_networkList.GetHeaderCtrl()) header->SetFont(&m_plainFont, TRUE);
  list.m_nNoSortColumn = 0;
  list.m_nBitmapColumn = 4;
  list.SetSortArrows(TRUE, 0);
  list.SetSortColumnShading(TRUE, 0);
  list.SetSortColumn(+2);
  ShowNetworkColumns();
  if (CHeaderCtrl* header = m_networkList.GetHeaderCtrl()) {
    // Columns 0 and 4 come before the two that are shown by turns, so
    // their header items keep their places.
    for (auto [column, picture] : {std::pair{0, &m_headerAntenna}, std::pair{4, &m_headerLock}}) {
      HDITEM item{};
      // The format goes along with the bitmap, because the header draws hbm only when HDF_BITMAP
      // is set.
      item.mask = HDI_FORMAT | HDI_BITMAP;
      item.fmt = HDF_BITMAP | HDF_CENTER;
      item.hbm = *picture;
      // The picture goes to the header item where the column is shown now, which need not be its
      // own number once columns are hidden.
      header->SetItem(list.GetShownIndex(column), &item);
    }
  }
  m_networkList.SetItemCount(static_cast<int>(m_networkRows.size()));
}

// Runs each time the page becomes the current one, not just once, so the columns are brought up to
// date and a new check is asked for; a check already running makes that request drop.
BOOL CYourConnectionDlg::OnSetActive() {
  ShowNetworkColumns();
  // Only the disabling is done here; leaving Zero Configuration does not enable the button at this
  // point.
  if (m_bZeroConfig) EnableItem(IDC_CONNECT, FALSE);
  StartConnectionStatus();
  return CPropertyPage::OnSetActive();
}

void CYourConnectionDlg::OnDestroy() {
  // Both waits come before the base class's handling, while the page's window still exists for the
  // workers to send to.
  WaitForScan();
  JoinStatusWorker();
  // The finished worker's message may no longer be handled once the window goes, so the mark of a
  // running check is cleared here.
  m_bCheckingStatus = false;
  StopAnimation();
  // Only this page's own registration is withdrawn; if another window has taken over the relay,
  // its entries stay.
  if (g_hTooltipRelayWindow == m_hWnd) {
    g_hTooltipRelayWindow = nullptr;
    g_pTooltipRelayControl = nullptr;
  }
  CPropertyPage::OnDestroy();
}
