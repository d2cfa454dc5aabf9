// CProgressWindow; see progress_window.h.
#include "utility/support/updates/progress_window.h"

#include <cstdio>
#include <cstring>

#include "platform/afx/resources/cstring.h"
#include "platform/afx/drawing/gdi.h"
#include "platform/afx/input/keyboard.h"
#include "platform/afx/messages/message_pump.h"
#include "platform/afx/desktop/system_parameters.h"
#include "platform/afx/application/win_app.h"
#include "platform/afx/messages/window_messages.h"
#include "platform/win32/objects/kernel_objects.h"

namespace {

// Builds and drives a top-most window with a text line and a progress bar. Create switches to the
// GUI thread and makes the controls at dummy sizes; LayOut then sizes them from the message font,
// and Place positions and shows the window. During a transfer OnBegin sets the bar's range,
// OnProgress updates bar and caption, and OnEnd hides the window after a complete run. The user's
// side and the transfer meet in m_bCancelled: OnCancel sets it, and OnProgress answers 0 at its
// next call. DestroyWindow stores the position and undoes GoModal.
constexpr UINT IDS_PROGRESS_TITLE = 2234;
constexpr UINT IDS_PLEASE_WAIT = 2235;
constexpr UINT IDS_CANCEL = 2237;
constexpr int kWidth = 390, kHeight = 130, kMargin = 10;
constexpr DWORD kWindowStyle = 0x80C00008;  // WS_POPUP | WS_CAPTION and the low bits 0x8
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;  // 9
constexpr DWORD kTextStyle = 0x5000008C;  // child, visible, SS_NOPREFIX, SS_LEFTNOWORDWRAP
constexpr DWORD kBarStyle = 0x50000000;   // child, visible
constexpr DWORD kEndDelayMs = 1000;

std::string Text(UINT id) {
  CString text;
  text.LoadString(id);
  return std::string(text);
}

}  // namespace

BEGIN_MESSAGE_MAP(CProgressWindow, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_KEYDOWN()
  ON_WM_CLOSE()
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CProgressWindow::CProgressWindow() : m_strTitle(Text(IDS_PROGRESS_TITLE)), m_strCancelLabel(Text(IDS_CANCEL)) {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  m_font.CreateFontIndirect(&metrics.lfMessageFont);
}

CProgressWindow::CProgressWindow(CWnd* owner, const char* title, BOOL smooth) : CProgressWindow() {
  Create(owner, title, smooth);
}

// Inside a destructor the call resolves to this class's DestroyWindow, so the position is stored
// and a disabled main window is enabled before the members go.
CProgressWindow::~CProgressWindow() { DestroyWindow(); }

BYTE CProgressWindow::Create(CWnd* owner, const char* title, BOOL smooth) {
  BYTE created = 0;
  const std::string caption = title != nullptr ? title : "";
  // The lambda uses caption and created by reference, and created is returned right after, so the
  // call has to be finished when RunOnGuiThread returns.
  afx::RunOnGuiThread([&] { created = CreateOnGuiThread(owner, caption.c_str(), smooth); });
  return created;
}

BYTE CProgressWindow::CreateOnGuiThread(CWnd* owner, const char* title, BOOL smooth) {
  if (GetSafeHwnd() != nullptr) return 1;
  if (owner == nullptr && AfxGetApp() != nullptr) owner = AfxGetApp()->m_pMainWnd;
  (void)owner;  // a popup of its own: the framework's top-level windows have no owner
  if (!CreateEx(kWindowExStyle, title, kWindowStyle, RECT{0, 0, kWidth, kHeight}, nullptr, 0)) return 0;
  // The 10 by 10 rectangles only last until LayOut. If either control fails, the base
  // DestroyWindow is called, since the override would store the position of a window that was
  // never placed.
  if (!m_text.CreateEx(0, "", kTextStyle, RECT{0, 0, 10, 10}, this, kProgressTextId) ||
      !m_progress.Create(kBarStyle | (smooth ? PBS_SMOOTH : 0), RECT{0, 0, 10, 10}, this, kProgressBarId)) {
    CWnd::DestroyWindow();
    return 0;
  }
  m_text.SetFont(&m_font);
  m_progress.SetRange32(m_nLower, m_nUpper);
  m_progress.SetStep(m_nStep);
  LayOut();
  Place();
  return 1;
}

void CProgressWindow::LayOut() {
  const int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
  CClientDC dc(this);
  CFont* oldFont = dc.SelectObject(&m_font);
  std::string lines;
  for (int i = 0; i < m_nLineCount; ++i) lines += i == 0 ? "M" : "\nM";
  RECT text{kMargin, kMargin, kMargin + kWidth, kMargin};
  dc.DrawText(lines.c_str(), static_cast<int>(lines.size()), &text, DT_CALCRECT | DT_NOPREFIX | DT_NOCLIP);
  // DT_CALCRECT narrowed the rectangle to the width of one M; the full width is put back, from 10
  // to 400.
  text.right = kMargin + kWidth;
  const std::string label = m_strCancelLabel + "  ";
  RECT labelSize{0, 0, 0, 0};
  dc.DrawText(label.c_str(), static_cast<int>(label.size()), &labelSize, DT_CALCRECT | DT_SINGLELINE);
  dc.SelectObject(oldFont);
  const int cancelWidth = labelSize.right - labelSize.left + 4 * edgeX;
  const int cancelHeight = labelSize.bottom - labelSize.top + 3 * edgeY;
  // The label's size plus some edges reserves this area at the right, and the bar ends kMargin
  // before it. With a text 52 high and a cancelHeight of 19, the text ends at 62, the area runs
  // from 72 to 91, and clientHeight is 52 + 19 + 30 = 101, which leaves 10 below.
  m_cancelArea = RECT{text.right - cancelWidth, text.bottom + kMargin, text.right, text.bottom + kMargin + cancelHeight};
  const RECT bar{text.left, m_cancelArea.top + edgeY, m_cancelArea.left - kMargin, m_cancelArea.bottom - edgeY + 5};
  const int clientWidth = (text.right - text.left) + 2 * kMargin;
  const int clientHeight = (text.bottom - text.top) + cancelHeight + 3 * kMargin;
  RECT window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  const int frameX = (window.right - window.left) - (client.right - client.left);
  const int frameY = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(nullptr, 0, 0, clientWidth + frameX, clientHeight + frameY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_progress.MoveWindow(bar);
  m_text.MoveWindow(text);
}

void CProgressWindow::Place() {
  CWinApp* app = AfxGetApp();
  int x = -1, y = -1;
  if (m_bKeepPosition && app != nullptr) {
    x = static_cast<int>(app->GetProfileInt(kProgressSection, "X", -1));
    y = static_cast<int>(app->GetProfileInt(kProgressSection, "Y", -1));
  }
  // -1 stands for a position that was not stored. A negative coordinate, or a corner at or beyond
  // the primary screen's size, such as x = 1920 on a screen 1920 wide, centres the window instead.
  if (x < 0 || y < 0 || x >= GetSystemMetrics(SM_CXSCREEN) || y >= GetSystemMetrics(SM_CYSCREEN)) {
    CenterWindow();
  } else {
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(SW_SHOWNORMAL);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
}

BOOL CProgressWindow::DestroyWindow() {
  if (GetSafeHwnd() == nullptr) return FALSE;
  BOOL destroyed = FALSE;
  afx::RunOnGuiThread([&] {
    if (GetSafeHwnd() == nullptr) return;
    CWinApp* app = AfxGetApp();
    if (m_bKeepPosition && app != nullptr) {
      RECT place;
      GetWindowRect(&place);
      app->WriteProfileInt(kProgressSection, "X", place.left);
      app->WriteProfileInt(kProgressSection, "Y", place.top);
    }
    // The main window is enabled before this one goes; otherwise Windows could activate another
    // program's window. Clearing m_bModal makes this happen once per GoModal.
    if (m_bModal) {
      m_bModal = 0;
      if (app != nullptr && app->m_pMainWnd != nullptr) app->m_pMainWnd->EnableWindow(TRUE);
    }
    destroyed = CWnd::DestroyWindow();
  });
  return destroyed;
}

void CProgressWindow::SetRange(int lower, int upper, int step) {
  if (GetSafeHwnd() == nullptr) return;
  m_nLower = lower;
  m_nUpper = upper;
  m_nStep = step;
  m_progress.SetRange32(lower, upper);
  m_progress.SetStep(step);
}

int CProgressWindow::SetPos(int position) {
  if (GetSafeHwnd() == nullptr) return m_nPosition;
  if (!IsWindowVisible()) ShowWindow(SW_SHOW);
  // The percentage is the share of the range, so 100 in a range of 50 to 250 gives 50 * 100 / 200
  // = 25. It is not clamped, and an empty or reversed range gives 0.
  m_nPosition = position;
  // In 64 bits: a count of a large download times 100 does not fit 32.
  m_nLastPercentage = m_nUpper > m_nLower
                          ? static_cast<int>((int64_t(position) - m_nLower) * 100 / (int64_t(m_nUpper) - m_nLower))
                          : 0;
  return m_progress.SetPos(position);
}

int CProgressWindow::OffsetPos(int amount) { return SetPos(m_nPosition + amount); }
int CProgressWindow::StepIt() { return SetPos(m_nPosition + m_nStep); }
int CProgressWindow::SetStep(int step) {
  const int old = m_nStep;
  m_nStep = step;
  if (GetSafeHwnd() != nullptr) m_progress.SetStep(step);
  return old;
}

void CProgressWindow::SetText(const char* text) {
  if (GetSafeHwnd() != nullptr) m_text.SetWindowText(text);
}

void CProgressWindow::Reset() {
  SetText("");
  // SetPos also shows a window that OnCancel or OnEnd has hidden.
  SetPos(0);
  m_bCancelled = 0;
}

void CProgressWindow::GoModal(CWnd* owner, const char* title, BOOL smooth) {
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd != nullptr) app->m_pMainWnd->EnableWindow(FALSE);
  if (GetSafeHwnd() == nullptr) Create(owner, title != nullptr ? title : Text(IDS_PLEASE_WAIT).c_str(), smooth);
  m_bModal = 1;
}

void CProgressWindow::PumpMessages(BOOL) {
  if (GetSafeHwnd() == nullptr) return;
  if (m_bModal && CWnd::GetFocus() != this) SetFocus();
  // On a worker the GUI thread is serving the window already.
  if (!afx::IsGuiThread() || m_bCancelled) return;
  afx::PumpUntil([] { return true; }, 0);
}

// Hides the window but does not destroy it, because the transfer may still be reporting to it; the
// transfer learns of the cancel from the 0 that OnProgress returns.
void CProgressWindow::OnCancel() {
  m_bCancelled = 1;
  if (GetSafeHwnd() != nullptr && IsWindowVisible()) ShowWindow(SW_HIDE);
  if (m_bModal) PostMessage(WM_CLOSE);
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd->GetSafeHwnd() != nullptr)
    app->m_pMainWnd->SetForegroundWindow();
}

// Closing the window by its caption cancels, as the command does: the
// transfer it watches stops at its next report.
void CProgressWindow::OnClose() { OnCancel(); }

BOOL CProgressWindow::OnEraseBkgnd(CDC* dc) {
  RECT clip;
  dc->GetClipBox(&clip);
  dc->FillSolidRect(&clip, GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

// Esc never turns into a character message here.
void CProgressWindow::OnKeyDown(UINT, UINT, UINT) {}

void CProgressWindow::ShowCaption() {
  char caption[512];
  std::snprintf(caption, sizeof caption, "%s [%d%%]", m_strTitle.c_str(), m_nLastPercentage);
  SetWindowText(caption);
}

BYTE CProgressWindow::OnBegin(uint32_t, int32_t total, int32_t, uint32_t) {
  m_nTransferTotal = total;
  // m_nLower and m_nUpper keep their SetRange values, so OnProgress works out its percentage from
  // m_nTransferTotal.
  m_progress.SetRange32(0, total);
  ShowWindow(SW_SHOW);
  UpdateWindow();
  m_progress.SetPos(0);
  return 1;
}

BYTE CProgressWindow::OnProgress(uint32_t count) {
  if (m_bCancelled) return 0;
  // The flag keeps a first count of 0 from matching the initial m_nLastCount. The first report of
  // a count leaves m_nRepeatCount at 0, ten equal ones raise it to 10, and the next, the twelfth
  // in a row, returns 0. A different count starts again from 0.
  if (m_bHaveLastCount && count == m_nLastCount) {
    if (m_nRepeatCount == kStalledReports) return 0;
    ++m_nRepeatCount;
  } else {
    m_nRepeatCount = 0;
  }
  // A cancel handled while pumping here takes effect at the next report, since m_bCancelled was
  // tested above.
  PumpMessages(TRUE);
  m_bHaveLastCount = true;
  m_nLastCount = count;
  if (GetSafeHwnd() != nullptr) m_progress.SetPos(static_cast<int>(count));
  m_nPosition = static_cast<int>(count);
  m_nLastPercentage = m_nTransferTotal > 0 ? static_cast<int>(int64_t(count) * 100 / m_nTransferTotal) : 0;
  if (GetSafeHwnd() != nullptr) ShowCaption();
  return 1;
}

BYTE CProgressWindow::OnEnd(BYTE complete) {
  if (complete) {
    if (GetSafeHwnd() != nullptr) m_progress.SetPos(m_nTransferTotal);
    // Holds the full bar on screen for a second, blocking the calling thread. After an incomplete
    // transfer the window is left as it is for the caller to destroy.
    Sleep(kEndDelayMs);
    if (GetSafeHwnd() != nullptr) ShowWindow(SW_HIDE);
  }
  return 1;
}
