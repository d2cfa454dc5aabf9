// The help page; see help_dlg.h.
#include "utility/support/help/help_dlg.h"

#include <cstring>
#include <string>
#include <thread>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/messages/private_messages.h"
#include "platform/kernel/clock/clock.h"
#include "platform/win32/processes/shell_execute.h"
#include "utility/shell/app/utility_globals.h"
#include "utility/support/help/about_dlg.h"
#include "utility/support/help/help_resources.h"
#include "utility/support/host_options.h"
#include "utility/support/help/tech_support_dlg.h"
#include "utility/support/updates/update_checker.h"

// Sets up the help page, paints its separating lines and opens the dialog or web page behind each
// button. IP tool requests arrive as WM_RUN_IP_TOOL messages and run on detached threads that work
// on the embedded m_diagnostics. Tickets guarded by m_ipToolLock keep those threads in the order
// of the requests, and m_nIpTools counts them so that the destructor can wait until none is left.
IMPLEMENT_DYNAMIC(CHelpDlg, CPropertyPage)

namespace {

// The position in these two lists is the index into m_descriptions and m_titles, so their lengths
// have to match those arrays and the loop bounds in DoDataExchange.
constexpr UINT kDescriptionIds[] = {1078, 1079, 1082, 1085, 1088};
constexpr UINT kTitleIds[] = {1077, 1080, 1086, 1089};
struct ControlText {
  UINT control, text;
};
constexpr ControlText kTexts[] = {{1077, 2053}, {1078, 2057}, {1083, 2062}, {1080, 2054}, {1079, 2058},
                                  {1081, 2063}, {1082, 2059}, {1084, 2064}, {1086, 2055}, {1085, 2060},
                                  {1087, 2065}, {1089, 2056}, {1088, 2061}, {1090, 2066}, {1091, 2067}};
constexpr UINT kTextFontButtons[] = {1083, 1081, 1084, 1087, 1090};
constexpr UINT kTallerButtons[] = {1081, 1084, 1087, 1090};
constexpr int kTallerLanguages[] = {1, 2, 5, 6, 7};
constexpr COLORREF kDescriptionColour = 0x5A5A5A;
// A COLORREF holds blue, green and red from high to low byte: 0x717D80 is red 0x80, green 0x7D and
// blue 0x71.
constexpr COLORREF kTitleColour = 0x717D80;
constexpr COLORREF kLineColour = 0xAFAFAF;
struct Line {
  int x1, y1, x2, y2;
};
// Client pixels. LineTo leaves out the end point, so the first line covers x from 25 to 659.
constexpr Line kLines[] = {{25, 50, 660, 50}, {170, 115, 660, 115}, {25, 205, 660, 205}, {25, 275, 660, 275},
                           {25, 350, 660, 350}};

CString Text(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CHelpDlg, CPropertyPage)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_LINK_CLICKED, OnLinkClicked)
  ON_BN_CLICKED(1081, OnSupport)
  ON_BN_CLICKED(1084, OnUpdate)
  ON_BN_CLICKED(1087, OnTechSupport)
  ON_BN_CLICKED(1090, OnDiagnostics)
  ON_MESSAGE(WM_RUN_IP_TOOL, OnRunIpTool)
END_MESSAGE_MAP()

CHelpDlg::CHelpDlg() : CPropertyPage(IDD) { RegisterHelpResources(); }

// The detached workers hold this object's pointer, so it may not go away before they end. A GUI
// thread first pumps messages for up to 60 seconds, so that a worker sending to one of its windows
// is not blocked; the loop after it waits without a limit.
CHelpDlg::~CHelpDlg() {
  // The tool workers use the embedded diagnostics dialog.
  if (afx::IsGuiThread()) afx::PumpUntil([this] { return m_nIpTools.load() == 0; }, 60000);
  while (m_nIpTools.load() > 0) {
    kernel::Clock::IdleScope waiting;
    std::this_thread::yield();
  }
}

void CHelpDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, 1091, m_aboutLink);
  for (int i = 0; i < 5; ++i) DDX_Control(pDX, static_cast<int>(kDescriptionIds[i]), m_descriptions[i]);
  for (int i = 0; i < 4; ++i) DDX_Control(pDX, static_cast<int>(kTitleIds[i]), m_titles[i]);
}

BOOL CHelpDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  for (const ControlText& t : kTexts) {
    if (CWnd* control = GetDlgItem(static_cast<int>(t.control))) control->SetWindowText(Text(t.text));
  }
  for (CMyStatic& description : m_descriptions) description.SetTextColor(kDescriptionColour);
  for (CMyStatic& title : m_titles) title.SetTextColor(kTitleColour);
  LOGFONTA font{};
  if (CFont* current = GetDlgItem(1077)->GetFont()) current->GetLogFont(&font);
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  // A negative height asks for the height of the characters, here 12 pixels, and not that of the
  // whole cell.
  font.lfHeight = -12;
  m_titleFont.DeleteObject();
  m_titleFont.CreateFontIndirect(&font);
  for (CMyStatic& title : m_titles) title.SetFont(&m_titleFont);
  // Cleared so that nothing of the title font, such as its height of -12, carries over into the
  // text font.
  std::memset(&font, 0, sizeof font);
  if (CFont* current = GetDlgItem(1078)->GetFont()) current->GetLogFont(&font);
  std::strncpy(font.lfFaceName, "Tahoma", sizeof font.lfFaceName - 1);
  m_textFont.DeleteObject();
  m_textFont.CreateFontIndirect(&font);
  for (CMyStatic& description : m_descriptions) description.SetFont(&m_textFont);
  for (UINT id : kTextFontButtons) GetDlgItem(static_cast<int>(id))->SetFont(&m_textFont);

  // The help-file row stays hidden and its button disabled: nothing opens
  // the help file "\tamsoview.chm" from this page.
  GetDlgItem(1083)->EnableWindow(FALSE);
  m_aboutLink.SetNotifyParent(TRUE);
  for (int id : {1077, 1083, 1078}) GetDlgItem(id)->ShowWindow(SW_HIDE);

  for (int language : kTallerLanguages) {
    if (language != g_nLanguageIndex) continue;
    for (UINT id : kTallerButtons) {
      CWnd* button = GetDlgItem(static_cast<int>(id));
      RECT place;
      button->GetWindowRect(&place);
      // The rectangle is in screen coordinates and has to be turned into client ones before the
      // button is placed; its top stays and the lower edge moves down by 10.
      ScreenToClient(&place);
      button->SetWindowPos(nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top + 10,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return TRUE;
}

void CHelpDlg::OnPaint() {
  CPaintDC dc(this);
  CPen pen(PS_SOLID, 1, kLineColour);
  CPen* old = dc.SelectObject(&pen);
  for (const Line& line : kLines) {
    dc.MoveTo(line.x1, line.y1);
    dc.LineTo(line.x2, line.y2);
  }
  // The pen is selected out before it is destroyed, because GDI does not delete an object still
  // selected into a device context.
  dc.SelectObject(old);
}

BOOL CHelpDlg::OnEraseBkgnd(CDC*) {
  Default();
  return TRUE;
}

LRESULT CHelpDlg::OnLinkClicked(WPARAM, LPARAM) {
  m_aboutLink.SetNotifyParent(FALSE);
  CAboutDlg about;
  about.DoModal();
  m_aboutLink.SetNotifyParent(TRUE);
  return 0;
}

void CHelpDlg::OnSupport() {
  const std::string page = HostOption("SupportHost", kDefaultSupportHost) + kSupportPagePath;
  ShellExecuteA(nullptr, "open", page.c_str(), nullptr, nullptr, 2);  // SW_SHOWMINIMIZED
}

void CHelpDlg::OnUpdate() { StartUpdateWorker(GetDlgItem(1084)->GetSafeHwnd()); }

void CHelpDlg::OnTechSupport() {
  CTechSupportDlg support;
  support.DoModal();
}

void CHelpDlg::OnDiagnostics() {
  // Kept to compare after the dialog closes: the main dialog refreshes its networks just when the
  // setting differs.
  const bool showAll = g_bShowAll;
  m_diagnostics.SetToolWindow(this);
  m_diagnostics.DoModal();
  if (g_bShowAll != showAll) {
    // The main dialog is the parent of the property sheet.
    CWnd* sheet = GetParent();
    CWnd* main = sheet != nullptr ? sheet->GetParent() : nullptr;
    if (main != nullptr) main->SendMessage(WM_REFRESH_NETWORKS, 0, 0);
  }
}

LRESULT CHelpDlg::OnRunIpTool(WPARAM wParam, LPARAM) {
  // 0 releases, 1 renews and 2 repairs; other values are dropped before the count or a ticket is
  // touched.
  if (wParam > 2) return 0;
  // Counted here and not in the thread, so the destructor cannot find zero while a requested
  // worker has yet to start.
  ++m_nIpTools;
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> hold(m_ipToolLock);
    // Taken in the message handler, so the order is that of the requests and not of the thread
    // starts. The first request gets 0 and runs at once, as m_nServedIpTool starts at 0; the
    // second gets 1 and waits until the first has raised it to 1.
    ticket = m_nNextIpTool++;
  }
  std::thread([this, tool = wParam, ticket] {
    kernel::Clock::NameThread("ip tool");
    {
      kernel::Clock::IdleScope waitingForTheToolsBefore;
      std::unique_lock<std::mutex> turn(m_ipToolLock);
      m_ipToolTurn.wait(turn, [&] { return m_nServedIpTool == ticket; });
    }
    // The lock is not held while the tool runs, so the page can hand out further tickets in the
    // meantime.
    switch (tool) {
      case 0: m_diagnostics.ReleaseAddress(); break;
      case 1: m_diagnostics.RenewAddress(); break;
      default: m_diagnostics.RepairConnection(); break;
    }
    {
      std::lock_guard<std::mutex> hold(m_ipToolLock);
      ++m_nServedIpTool;
    }
    // Wakes all waiters, since each waits for a different ticket; waking a single one could pick
    // the wrong thread and leave the next in turn asleep.
    m_ipToolTurn.notify_all();
    m_diagnostics.ShowAddressesIfVisible();
    // The worker's last use of the object: once the count reaches zero the destructor may go on.
    --m_nIpTools;
  }).detach();
  return 0;
}
