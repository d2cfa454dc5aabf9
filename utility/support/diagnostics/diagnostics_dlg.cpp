// CAdvancedDlg; see diagnostics_dlg.h.
#include "utility/support/diagnostics/diagnostics_dlg.h"

#include <cstdio>
#include <cstring>
#include <future>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/afx/messages/window_messages.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/iphelper/ip_interfaces.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/processes/shell_execute.h"
#include "utility/shell/main_dialog/client_api_binding.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/shell/app/utility_options.h"
#include "utility/support/diagnostics/telnet_dlg.h"

// Runs a dialog that shows version numbers, packet counters and adapter addresses and starts
// network tools. A worker thread reads the addresses into m_readInfo and posts WM_ADDRESSES_READ;
// the handler copies them into m_addressInfo and fills the fields on the GUI thread. m_readLock
// guards both records, while m_nInterfaceIndex and m_bWorkerBusy are atomics. A timer repeats the
// read and the counter refresh. RefreshCounters sets m_bConnected, without which ShowAddresses
// shows nothing, and ShowAddresses sets m_bRepairEnabled, which EnableToolsForSystem reads, so the
// three run in that order at opening.
IMPLEMENT_DYNAMIC(CAdvancedDlg, CDialog)

namespace {

// The address worker's result: posted to the dialog, lParam 1 when the
// adapter was found.
constexpr UINT WM_ADDRESSES_READ = WM_APP + 0x106;
// Bounds the wait in OnInitDialog; a slower read still arrives later through OnAddressesRead.
constexpr DWORD kFirstReadWaitMs = 500;

struct ControlText {
  UINT control, text;
};
constexpr ControlText kTexts[] = {
    {1202, 2074}, {1203, 2075}, {1204, 2076}, {1205, 2077}, {1206, 2078}, {1207, 2079}, {1208, 2019},
    {1209, 2082}, {1210, 2102}, {1211, 2083}, {1212, 2084}, {1213, 2085}, {1214, 2086}, {1123, 2100},
    {1129, 2101}, {1215, 2087}, {1126, 2090}, {1130, 2091}, {1131, 2092}, {1132, 2093}, {1216, 2088},
    {1137, 2094}, {1138, 2095}, {1217, 2103}, {1139, 2096}, {1218, 2089}, {1141, 2096}, {1142, 2097},
    {IDOK, 2104},
};
constexpr UINT kDetailButtons[] = {1122, 1008, 1124, 1136, 1009, 1125};
// The order is that of m_headings, and the loops over both count to five.
constexpr UINT kHeadingIds[] = {1112, 1113, 1114, 1089, 1237};
constexpr UINT IDS_DIAGNOSTICS_TITLE = 2192;
constexpr UINT IDS_ADDRESS_ASSIGNED = 2080;
constexpr UINT IDS_ADDRESS_RELEASED = 2081;
constexpr UINT IDS_SHOW_DETAILS = 2098;

// The painted headings: text, rectangle, the line's y and its end.
struct Heading {
  UINT text;
  RECT place;
  int lineY, lineEnd;
};
// The first two headings share y 21, so the first line stops at 325, just short of the second
// heading at 329.
constexpr Heading kHeadings[] = {
    {2070, {16, 13, 75, 40}, 21, 325},
    {2071, {329, 13, 500, 40}, 21, 664},
    {2072, {16, 121, 75, 140}, 129, 664},
    {2073, {16, 304, 80, 330}, 312, 664},
};
constexpr int kToolLines[] = {355, 407, 450, 498};
// A COLORREF is 0x00BBGGRR, so this is blue, not red.
constexpr COLORREF kHeadingColour = 0xFF0000;
constexpr COLORREF kLineColour = 0xAFAFAF;
constexpr COLORREF kNoteColour = 0x5A5A5A;
constexpr UINT IDS_NOTE = 2281;
constexpr UINT IDS_NOTE_MORE = 2282;

// Per language: the controls in the small button font, and the controls
// moved up 4 pixels and made 6 pixels taller.
struct LanguageLayout {
  int language;
  std::initializer_list<UINT> smallFont;
  std::initializer_list<UINT> taller;
};
// A language without an entry keeps the template's fonts and sizes.
const LanguageLayout kLayouts[] = {
    {1, {1138, 1126, 1131}, {1137, 1138, 1126, 1130, 1131, 1132}},
    {2, {1138}, {}},
    {3, {1131}, {}},
    {5, {1137, 1131}, {1137, 1138, 1126, 1130, 1131, 1132}},
    {6, {1138}, {1137, 1138}},
    {7, {1132, 1138}, {1137, 1138}},
    {8, {}, {1137, 1138}},
};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAdvancedDlg, CDialog)
  ON_WM_CLOSE()
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_BN_CLICKED(1126, OnConnectionTest)
  ON_BN_CLICKED(1132, OnTelnet)
  ON_BN_CLICKED(1123, OnRelease)
  ON_BN_CLICKED(1129, OnRenew)
  ON_BN_CLICKED(1138, OnRepair)
  ON_BN_CLICKED(1137, OnNetworkDiagnostics)
  ON_BN_CLICKED(1131, OnControlPanel)
  ON_BN_CLICKED(1141, OnSystemConfiguration)
  ON_BN_CLICKED(1142, OnIpConfiguration)
  ON_BN_CLICKED(1139, OnWindows2000Tools)
  ON_BN_CLICKED(1130, OnRouterPage)
  ON_BN_CLICKED(1236, OnShowAll)
  ON_MESSAGE(WM_ADDRESSES_READ, OnAddressesRead)
END_MESSAGE_MAP()

CAdvancedDlg::CAdvancedDlg() : CDialog(IDD) {
  // The template must be registered before the dialog can be created from it; repeated calls do
  // nothing.
  RegisterSupportResources();
  std::memset(&m_addressInfo, 0, sizeof m_addressInfo);
}

CAdvancedDlg::~CAdvancedDlg() {
  // The worker uses this object's members, so it has to end before they are destroyed. The GUI
  // thread handles messages while it waits; after the time limit the join below waits for as long
  // as the read still takes.
  if (afx::IsGuiThread()) afx::PumpUntil([this] { return !m_bWorkerBusy.load(); }, 30000);
  if (m_addressWorker.joinable()) m_addressWorker.join();
}

void CAdvancedDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Binds the heading and check box members to their controls, which SetTexts and OnInitDialog
  // then use.
  for (int i = 0; i < 5; ++i) DDX_Control(pDX, static_cast<int>(kHeadingIds[i]), m_headings[i]);
  DDX_Control(pDX, 1236, m_showAll);
}

BOOL CAdvancedDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // SetTexts builds m_buttonFont, which LayOutForLanguage hands to the buttons, so it goes first.
  SetTexts();
  LayOutForLanguage();
  std::memset(&m_osVersion, 0, sizeof m_osVersion);
  // GetVersionExA fails unless the size is set beforehand. The record then stays zero, and major
  // version 0 enables no tool row.
  m_osVersion.dwOSVersionInfoSize = sizeof m_osVersion;
  GetVersionExA(&m_osVersion);
  {
    // RepairConnection writes the same record under this lock.
    std::lock_guard<std::mutex> lock(m_readLock);
    std::memset(&m_addressInfo, 0, sizeof m_addressInfo);
  }
  StartAddressWorker();
  // The wait is on the one clock, which the worker holds while it reads.
  afx::PumpOnClockUntil([this] { return !m_bWorkerBusy.load(); },
                        kernel::Clock::Get().Now() + kFirstReadWaitMs * kernel::Clock::kMillisecond);
  ShowVersions();
  // Has to precede ShowAddresses, which returns at once while m_bConnected is 0.
  RefreshCounters();
  ShowAddresses();
  // Comes after ShowAddresses because the repair button depends on m_bRepairEnabled.
  EnableToolsForSystem();
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) == ERROR_SUCCESS) {
    DWORD showAll = 0, size = sizeof showAll, type = 0;
    // A missing value, or one that is not a DWORD, counts as 0, and just the value 1 checks the
    // box.
    if (RegQueryValueExA(key, "showall", nullptr, &type, reinterpret_cast<BYTE*>(&showAll), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
      showAll = 0;
    }
    m_showAll.SetCheck(showAll == 1 ? 1 : 0);
    RegCloseKey(key);
  }
  SetTimer(kDiagnosticsTimer, kDiagnosticsPeriodMs, nullptr);
  return TRUE;
}

void CAdvancedDlg::SetTexts() {
  SetWindowText(Text(IDS_DIAGNOSTICS_TITLE));
  for (const ControlText& t : kTexts) {
    if (CWnd* control = GetDlgItem(static_cast<int>(t.control))) control->SetWindowText(Text(t.text));
  }
  for (UINT id : kDetailButtons) {
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) {
      control->SetWindowText(Text(IDS_SHOW_DETAILS));
      control->ShowWindow(SW_HIDE);
    }
  }
  for (int i = 0; i < 5; ++i) m_headings[i].ShowWindow(SW_HIDE);
  LOGFONTA font;
  std::memset(&font, 0, sizeof font);
  // The button font starts from the repair button's own font, so weight and character set carry
  // over and only face and height change.
  if (CWnd* repair = GetDlgItem(1138)) {
    if (CFont* current = repair->GetFont()) current->GetLogFont(&font);
  }
  // strncpy pads the rest with zeros, which wipes out a longer old face name.
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  // A negative height asks for the character height without internal leading, unlike the positive
  // one in OnPaint.
  font.lfHeight = -10;
  // Frees the font of an earlier opening before the member takes a new one.
  m_buttonFont.DeleteObject();
  m_buttonFont.CreateFontIndirect(&font);
}

void CAdvancedDlg::LayOutForLanguage() {
  for (const LanguageLayout& layout : kLayouts) {
    if (layout.language != g_nLanguageIndex) continue;
    for (UINT id : layout.smallFont) {
      // The control does not take ownership of the font, which is why it is a member and not a
      // local.
      if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->SetFont(&m_buttonFont);
    }
    for (UINT id : layout.taller) {
      CWnd* control = GetDlgItem(static_cast<int>(id));
      if (control == nullptr) continue;
      RECT place;
      control->GetWindowRect(&place);
      // SetWindowPos on a child expects the parent's client coordinates, while GetWindowRect gives
      // screen coordinates.
      ScreenToClient(&place);
      // The bottom edge moves too: a button from 100 to 123 becomes 96 to 125, four pixels up and
      // two down.
      control->SetWindowPos(nullptr, place.left, place.top - 4, place.right - place.left,
                            place.bottom - place.top + 6, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

void CAdvancedDlg::ShowVersions() {
  // Set before the library is asked, so the program's version shows even when GetRevInfo fails and
  // the other fields stay empty.
  if (CWnd* program = GetDlgItem(1115)) program->SetWindowText(ProgramProductVersion().c_str());
  RevisionInfo revision{};
  const int result = CallClientApi<GetRevInfoFn>("GetRevInfo", -1, g_hClientApi, &revision);
  if (result < 0) return;
  // The first word in 1116, the second in 1118, the third in 1117.
  const std::pair<UINT, uint32_t> fields[] = {
      {1116, revision.dwDriverVersion}, {1118, revision.dwVersion2}, {1117, revision.dwVersion3}};
  for (auto [id, word] : fields) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF);
    if (CWnd* field = GetDlgItem(static_cast<int>(id))) field->SetWindowText(text);
  }
}

void CAdvancedDlg::RefreshCounters() {
  const int index = m_nInterfaceIndex.load();
  // Without an interface index nothing is refreshed, and m_bConnected keeps its last value.
  if (GetSafeHwnd() == nullptr || index == -1) return;
  MIB_IFROW row{};
  // GetIfEntry picks the row by this index.
  row.dwIndex = static_cast<DWORD>(index);
  const bool haveRow = GetIfEntry(&row) == NO_ERROR;
  NetworkEntry* entry = nullptr;
  const int current = CallClientApi<GetCurrentConnectionInfoFn>("GetCurrentConnectionInfo", -1, g_hClientApi, &entry);
  // Either source is enough: an operational interface row, or a current connection reported by the
  // client library.
  if ((haveRow && row.dwOperStatus == MIB_IF_OPER_STATUS_OPERATIONAL) || current != -1) {
    m_bConnected = 1;
    char text[24];
    // Unsigned: the counters run past 2^31.
    std::snprintf(text, sizeof text, "%u", row.dwOutUcastPkts + row.dwOutNUcastPkts);
    if (CWnd* sent = GetDlgItem(1119)) sent->SetWindowText(text);
    std::snprintf(text, sizeof text, "%u", row.dwInUcastPkts);
    if (CWnd* received = GetDlgItem(1120)) received->SetWindowText(text);
  } else {
    m_bConnected = 0;
  }
  // Reached from both branches, so the entry is handed back whether or not the adapter counts as
  // connected.
  CallClientApiVoid<FreeCurrentConnectionFn>("FreeCurrentConnection", g_hClientApi, entry);
}

void CAdvancedDlg::StartAddressWorker() {
  bool idle = false;
  // Tests and claims the flag in one step, so two callers cannot both start a worker.
  if (!m_bWorkerBusy.compare_exchange_strong(idle, true)) return;  // the last read still runs
  // The finished thread is still joinable, and assigning over a joinable std::thread ends the
  // process. The wait is short, as the worker clears the busy flag as its last step.
  if (m_addressWorker.joinable()) m_addressWorker.join();
  {
    std::lock_guard<std::mutex> lock(m_readLock);
    m_readInfo = m_addressInfo;  // fields the fill skips keep their values
  }
  const HWND window = GetSafeHwnd();
  // The worker counts on the clock from its first instant, so that time
  // waited for its result does not run past its read.
  std::promise<void> joined;
  std::future<void> started = joined.get_future();
  // The promise is captured by reference and lives in this call's frame, so the wait at the end
  // must stay. The window handle is taken beforehand and copied, so the worker does not ask the
  // dialog for it.
  m_addressWorker = std::thread([this, window, &joined] {
    kernel::Clock::Get().Join();
    joined.set_value();
    CAdapterNetInfo net;
    AdapterAddressInfo info;
    {
      // The read runs on a local copy, so the lock is held just for the two copies and the GUI
      // thread is not blocked by a slow adapter query.
      std::lock_guard<std::mutex> lock(m_readLock);
      info = m_readInfo;
    }
    const int index = net.GetInterfaceIndex();
    const bool found = net.GetAddressInfo(&info) != FALSE;
    {
      std::lock_guard<std::mutex> lock(m_readLock);
      m_readInfo = info;
      m_bReadFound = found;
    }
    // Stored before the message is posted, so a handler of that message sees the index of the same
    // read.
    m_nInterfaceIndex = index;
    // Posted before the worker counts as done, so that whoever waits for
    // the end of the read finds its result queued.
    afx::PostQueuedMessage(window, WM_ADDRESSES_READ, 0, 0);
    m_bWorkerBusy = false;
  });
  {
    kernel::Clock::IdleScope waitingForTheWorker;
    started.wait();
  }
}

LRESULT CAdvancedDlg::OnAddressesRead(WPARAM, LPARAM) {
  {
    // The block ends before ShowAddresses, which takes the same lock; std::mutex is not recursive,
    // so holding it across the call would deadlock.
    std::lock_guard<std::mutex> lock(m_readLock);
    m_addressInfo = m_readInfo;
  }
  ShowAddresses();
  return 0;
}

void CAdvancedDlg::ShowAddresses() {
  if (GetSafeHwnd() == nullptr || !m_bConnected) return;
  // Shown from a copy, so the lock is not held while the controls are sent messages. The field
  // table points into this copy, which must outlive the loop.
  AdapterAddressInfo info;
  {
    std::lock_guard<std::mutex> lock(m_readLock);
    info = m_addressInfo;
  }
  const std::pair<UINT, const char*> fields[] = {{1121, info.szMacAddress}, {1128, info.szIpAddress},
                                                 {1133, info.szSubnetMask}, {1134, info.szGateway},
                                                 {1135, info.szDnsServer},  {1143, info.szWinsServer}};
  for (auto [id, text] : fields) {
    if (CWnd* field = GetDlgItem(static_cast<int>(id))) field->SetWindowText(text);
  }
  const bool released = m_bReleaseConfirmed != 0;
  m_bRepairEnabled = released ? 1 : 0;
  // Major version 4, which covers Windows 95, 98, Me and NT 4, keeps both buttons disabled.
  const BOOL enable = released && m_osVersion.dwMajorVersion != 4;
  for (int id : {1123, 1129}) {
    if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable);
  }
  // An adapter without an address (none assigned yet, or none to be had)
  // is not told as having one.
  const bool addressed = info.szIpAddress[0] != '\0' && std::strcmp(info.szIpAddress, "0.0.0.0") != 0;
  if (CWnd* state = GetDlgItem(1127))
    state->SetWindowText(released ? Text(IDS_ADDRESS_RELEASED) : addressed ? Text(IDS_ADDRESS_ASSIGNED) : CString());
}

// Only enables: the template creates these controls disabled, so what no branch names stays that
// way. Version 5.1 takes the second branch, 5.0 the third, and 6.1 none.
void CAdvancedDlg::EnableToolsForSystem() {
  const auto enable = [this](int id) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(TRUE);
  };
  if (m_osVersion.dwMajorVersion == 4) {
    enable(1141);
    enable(1142);
    enable(1218);
  } else if (m_osVersion.dwMajorVersion == 5 && m_osVersion.dwMinorVersion >= 1) {
    enable(1216);
    enable(1137);
    if (m_bRepairEnabled) enable(1138);
  } else if (m_osVersion.dwMajorVersion == 5 && m_osVersion.dwMinorVersion == 0) {
    enable(1217);
  }
}

void CAdvancedDlg::OnClose() {
  // Stopped first, so no further tick starts a read while the dialog closes.
  KillTimer(kDiagnosticsTimer);
  CDialog::OnCancel();
}

void CAdvancedDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kDiagnosticsTimer) return;
  // Returns without effect while a read still runs, so a slow read skips ticks and does not pile
  // up threads. The counters do not wait for it and use the index last stored.
  StartAddressWorker();
  RefreshCounters();
}

void CAdvancedDlg::OnPaint() {
  // Constructing the paint DC validates the update region; without it Windows would keep sending
  // WM_PAINT.
  CPaintDC dc(this);
  LOGFONTA logFont;
  std::memset(&logFont, 0, sizeof logFont);
  logFont.lfHeight = 13;
  logFont.lfWeight = 500;
  logFont.lfCharSet = DEFAULT_CHARSET;
  logFont.lfQuality = 4;            // antialiased
  logFont.lfPitchAndFamily = 0x20;  // Swiss
  std::strncpy(logFont.lfFaceName, "Tahoma", sizeof logFont.lfFaceName - 1);
  CFont font;
  font.CreateFontIndirect(&logFont);
  CPen pen(PS_SOLID, 1, kLineColour);
  // The old objects are put back at the end, because a GDI font or pen must not be deleted while
  // it is selected in a DC.
  CFont* oldFont = dc.SelectObject(&font);
  CPen* oldPen = dc.SelectObject(&pen);
  dc.SetBkMode(TRANSPARENT);
  for (const Heading& heading : kHeadings) {
    const CString text = Text(heading.text);
    RECT place = heading.place;
    dc.SetTextColor(kHeadingColour);
    dc.DrawText(text, text.GetLength(), &place, DT_SINGLELINE);
    // DT_CALCRECT draws nothing and rewrites the rectangle to fit the text, hence a fresh copy. A
    // heading at 16 that is 50 pixels wide gives right 66, so its line starts at 70.
    RECT measured = heading.place;
    dc.DrawText(text, text.GetLength(), &measured, DT_SINGLELINE | DT_CALCRECT);
    dc.MoveTo(measured.right + 4, heading.lineY);
    dc.LineTo(heading.lineEnd, heading.lineY);
  }
  for (int y : kToolLines) {
    dc.MoveTo(30, y);
    dc.LineTo(664, y);
  }
  const CString note = Text(IDS_NOTE);
  RECT place{45, 510, 500, 550};
  dc.SetTextColor(0x000000);
  dc.DrawText(note, note.GetLength(), &place, DT_SINGLELINE);
  // Measured so that the second text follows the first in any language: a 200 pixel note ends at
  // 245 and the next begins at 248. Both are clipped at 500.
  RECT measured = place;
  dc.DrawText(note, note.GetLength(), &measured, DT_SINGLELINE | DT_CALCRECT);
  const CString more = Text(IDS_NOTE_MORE);
  RECT morePlace{measured.right + 3, 510, 500, 550};
  dc.SetTextColor(kNoteColour);
  dc.DrawText(more, more.GetLength(), &morePlace, DT_SINGLELINE);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldFont);
}

// The test dialog is a member, so ConnectionTest() gives access to the same object that is shown
// here.
void CAdvancedDlg::OnConnectionTest() { m_connectTest.DoModal(); }

void CAdvancedDlg::OnTelnet() {
  CTelnetDlg telnet;
  telnet.DoModal();
}

void CAdvancedDlg::SendIpTool(WPARAM tool) {
  // SendMessage returns only after the window has handled the message. Without a tool window the
  // buttons do nothing.
  if (m_pToolWindow != nullptr) m_pToolWindow->SendMessage(WM_RUN_IP_TOOL, tool, 0);
}
void CAdvancedDlg::OnRelease() { SendIpTool(0); }
void CAdvancedDlg::OnRenew() { SendIpTool(1); }
void CAdvancedDlg::OnRepair() { SendIpTool(2); }

void CAdvancedDlg::OnNetworkDiagnostics() {
  // SW_HIDE keeps the console window of netsh out of sight.
  ShellExecuteA(GetSafeHwnd(), "open", "netsh.exe", "diag gui", nullptr, SW_HIDE);
}

void CAdvancedDlg::OnControlPanel() {
  if (m_osVersion.dwMajorVersion == 4) {
    // The trailing 1 selects the tab of the system control panel, counted from zero.
    ShellExecuteA(GetSafeHwnd(), "open", "rundll32.exe", "shell32.dll,Control_RunDLL sysdm.cpl,,1", nullptr, SW_SHOW);
  } else {
    ShellExecuteA(GetSafeHwnd(), "open", "rundll32.exe", "devmgr.dll DeviceManager_Execute", nullptr, SW_SHOW);
  }
}

void CAdvancedDlg::OnSystemConfiguration() { ShellExecuteA(GetSafeHwnd(), "open", "msconfig", nullptr, nullptr, SW_SHOW); }
void CAdvancedDlg::OnIpConfiguration() { ShellExecuteA(GetSafeHwnd(), "open", "winipcfg", nullptr, nullptr, SW_SHOW); }
void CAdvancedDlg::OnWindows2000Tools() {}

void CAdvancedDlg::OnRouterPage() {
  NetworkEntry* entry = nullptr;
  // Nothing is opened when the client library reports no current connection.
  if (CallClientApi<GetCurrentConnectionInfoFn>("GetCurrentConnectionInfo", -1, g_hClientApi, &entry) < 0) return;
  AdapterAddressInfo info;
  // Zeroed because the result of the read is not tested: a gateway left unfilled is empty, and the
  // next check stops there.
  std::memset(&info, 0, sizeof info);
  CAdapterNetInfo().GetAddressInfo(&info);
  if (info.szGateway[0] == '\0') return;
  char page[32];
  // A dotted address has at most 15 characters, so with the 7 of the prefix and the terminator 23
  // of the 32 bytes are used.
  std::snprintf(page, sizeof page, "http://%s", info.szGateway);
  ShellExecuteA(GetSafeHwnd(), "open", "iexplore", page, nullptr, SW_SHOWNORMAL);
}

void CAdvancedDlg::OnShowAll() {
  // The box is an automatic one, so it has already changed and GetCheck gives the new state.
  const DWORD showAll = m_showAll.GetCheck() == 1 ? 1 : 0;
  // Set before the registry is touched, so the choice holds for this run even if the key cannot be
  // opened.
  g_bShowAll = showAll == 1;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, "showall", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&showAll), sizeof showAll);
  RegCloseKey(key);
}
